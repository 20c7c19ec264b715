#include "platform/imagekit/lab.h"

#include <lcms2.h>

namespace imagekit {
namespace {

// One transform for the process, made on first use; Little CMS transforms may be used by
// several threads at once.
class LabTransform {
 public:
  LabTransform() {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);  // D50
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (lab && srgb)
      transform_ = cmsCreateTransform(lab, TYPE_Lab_FLT, srgb, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (lab) cmsCloseProfile(lab);
    if (srgb) cmsCloseProfile(srgb);
  }
  ~LabTransform() {
    if (transform_) cmsDeleteTransform(transform_);
  }
  LabTransform(const LabTransform &) = delete;
  LabTransform &operator=(const LabTransform &) = delete;
  cmsHTRANSFORM get() const { return transform_; }

 private:
  cmsHTRANSFORM transform_ = nullptr;
};

}  // namespace

bool lab_to_bgr(const float *lab, uint8_t *bgr, uint32_t n) {
  static const LabTransform transform;
  if (!transform.get()) return false;
  cmsDoTransform(transform.get(), lab, bgr, n);
  return true;
}

}  // namespace imagekit
