#include <cstring>
#include <string>
#include <sys/stat.h>

#include "util/olm_dialog.h"
#include "util/olm_status.h"
#include "util/text_shared.h"
#include "util/olmfile.h"
#include "util/text_internal.h"

using namespace olm_text;

namespace {

// The status window asks and tells; with the dialog flag the worker dialog asks.
uint8_t status_ask(const char *text) { return StatusAsk(text, 1); }
uint8_t dialog_ask(const char *text) { return OLMDialogAsk(text, 0) == 1; }
void status_message(const char *text) { StatusMessage(text, 1); }

const OLMTextUi kDefaultUi = {status_ask, dialog_ask, status_message};
const OLMTextUi *g_ui = &kDefaultUi;

}  // namespace

void OLMTextSetUi(const OLMTextUi *ui) { g_ui = ui ? ui : &kDefaultUi; }

uint8_t overwrite(const char *name, uint8_t dialog) {
  OLMFile *f = name ? OLMFileOpen(0, name, OLMFILE_READ) : nullptr;
  if (!f) return 1;
  OLMFileClose(f);
  std::string text = std::string("File ") + name + " exists, overwrite?";
  if (dialog == 0) return g_ui->status_ask(text.c_str());
  return g_ui->dialog_ask(text.c_str()) ? 1 : 0;
}

uint8_t CheckForDup(const char *in_name, const char *out_name) {
  if (!in_name || !out_name) return 1;
  struct stat a, b;
  bool same;
  if (stat(in_name, &a) == 0 && stat(out_name, &b) == 0) {
    // Both exist: the same file whatever names lead to it.
    same = a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  } else {
    char x[OLM_PATH_SIZE], y[OLM_PATH_SIZE];
    copy_cut(x, sizeof x, in_name, std::strlen(in_name));
    copy_cut(y, sizeof y, out_name, std::strlen(out_name));
    ExpandFileName(x);
    ExpandFileName(y);
    // Names are case-sensitive here: "a.zuv" and "A.ZUV" are two files.
    same = std::strcmp(x, y) == 0;
  }
  if (!same) return 1;
  g_ui->status_message("Output filename must be different than the input filename.");
  return 0;
}
