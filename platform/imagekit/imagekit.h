/* The still-image kit: an image descriptor over a bottom-up bitmap, information calls,
 * loaders and writers for BMP, PCX, TGA, PNG, TIFF, JPEG and GIF files, and colour reduction
 * to a palette.
 *
 * Images are 8 bits per pixel (indices into the descriptor's 256-entry palette) or 24 bits
 * per pixel (blue, green, red).  Loaders convert what the file holds to the caller's image:
 * 1, 2 and 4-bit files are unpacked to 8 bits, grey files get a grey ramp palette, deeper
 * files are narrowed to 24-bit blue, green, red; a true-colour file cannot be loaded into an
 * 8-bit image.  A loader writes the file's top-left corner at the image's active rectangle
 * and never outside it; the rest of the rectangle keeps what it held.
 *
 * Every call returns IMAGEKIT_OK (0) or one of the negative errors below; no call ever ends
 * the process.  Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_IMAGEKIT_H
#define ZUVO_PLATFORM_IMAGEKIT_H

#include <stdint.h>

#include "platform/dib.h"
#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  IMAGEKIT_OK = 0,
  IMAGEKIT_BAD_OPEN = -1,     /* the file cannot be opened or created */
  IMAGEKIT_BAD_READ = -2,     /* the file cannot be read */
  IMAGEKIT_BAD_FORMAT = -3,   /* not a file of this format, or a kind of it that is not read */
  IMAGEKIT_BAD_DATA = -4,     /* damaged or truncated data */
  IMAGEKIT_BAD_BPP = -5,      /* the image's depth cannot take the file, or is not supported */
  IMAGEKIT_BAD_MEMORY = -6,   /* out of memory */
  IMAGEKIT_BAD_SIZE = -7,     /* larger than the kit's limits */
  IMAGEKIT_BAD_WRITE = -8,    /* the file cannot be written completely */
  IMAGEKIT_BAD_ARGUMENT = -9  /* a null or inconsistent descriptor, an unknown option */
};

/* The kit's limits: images are at most this many pixels wide and high, and files that it
 * reads at most this many bytes long. */
enum { IMAGEKIT_MAX_SIDE = 32767 };
#define IMAGEKIT_MAX_FILE_BYTES (1024u * 1024u * 1024u)

/* Descriptor flags. */
enum { IMAGEKIT_GREY = 1 }; /* the palette is a grey ramp */

/* An image: `height` rows of `rowbytes` bytes, the bottom row first in memory, behind a
 * bitmap information header and a 256-entry palette in the same allocation.  The active
 * rectangle (left, top) - (right, bottom), inclusive, counts rows from the top row; loaders
 * fill it and writers save it. */
typedef struct imagedesc {
  uint8_t *pixels;
  uint32_t left, top, right, bottom;
  uint32_t rowbytes;
  RGBQUAD *palette;
  int32_t colours; /* palette entries in use */
  int32_t flags;   /* IMAGEKIT_GREY */
  BITMAPINFOHEADER *header;
  void *dib; /* a display's bitmap handle; there is none on this platform (null) */
} imagedesc;

typedef struct tgainfodata {
  int32_t width, height;
  int32_t bitsperpixel;  /* the file's pixel depth: 8, 15, 16, 24 or 32 */
  int32_t attributebits; /* alpha (attribute) bits of each pixel */
  int32_t imagetype;     /* 1 colour-mapped, 2 true colour, 3 grey; 9, 10, 11 their RLE forms */
  int32_t colourmaptype;
  int32_t colourmapentries, colourmapbits;
  int32_t topdown;       /* the first stored row is the top row */
} tgainfodata;

typedef struct pcxinfodata {
  int32_t width, height;
  int32_t bitsperpixel; /* bits per plane x planes */
  int32_t planes, bitsperplane;
  int32_t version;
} pcxinfodata;

typedef struct pnginfodata {
  int32_t width, height;
  int32_t bitsperpixel; /* channels x bit depth */
  int32_t bitdepth;
  int32_t colourtype;   /* 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA */
  int32_t interlaced;
  int32_t hasalpha;     /* an alpha channel or a transparency chunk */
} pnginfodata;

typedef struct tiffinfodata {
  int32_t width, height;
  int32_t bitsperpixel;     /* bits per sample x samples per pixel */
  int32_t bitspersample;
  int32_t samplesperpixel;
  int32_t extrasamplekind;  /* first extra sample: 0 unspecified, 1 associated, 2 unassociated alpha */
  int32_t compression;
  int32_t photometric;
  int32_t planarconfig;
  int32_t tiled;
} tiffinfodata;

typedef struct jpeginfodata {
  int32_t width, height;
  int32_t bitsperpixel; /* 8 grey, 24 colour */
  int32_t components;
  int32_t framekind;    /* 0 baseline, 1 extended sequential, 2 progressive, -1 a kind not read */
} jpeginfodata;

typedef struct gifinfodata {
  int32_t width, height;  /* the logical screen */
  int32_t bitsperpixel;   /* bits of the first image's colour table */
  int32_t colours;
  int32_t background;     /* the screen's background index */
  int32_t transparent;    /* the first image's transparent index, or -1 */
  int32_t interlaced;     /* the first image is interlaced */
  int32_t left, top, imagewidth, imageheight; /* the first image on the screen */
} gifinfodata;

/* Descriptor and image functions. */
/* Fills image with a new zeroed image of width x height pixels (1 to IMAGEKIT_MAX_SIDE each)
 * of bitsperpixel 8 or 24; rowbytes is the row's bytes rounded up to a multiple of 4, the
 * active rectangle is the whole image, an 8-bit image has 256 palette entries in use. */
ZUVO_EXPORT(OLM) int allocimage(imagedesc *image, int32_t width, int32_t height, int32_t bitsperpixel);
/* Frees what allocimage allocated and clears the descriptor; null is ignored. */
ZUVO_EXPORT(OLM) void freeimage(imagedesc *image);
/* Reduces the 24-bit source's active rectangle to at most colours (2 to 256) palette entries
 * into the 8-bit destination's (the smaller of the two rectangles); exact when the source has
 * no more colours than that. */
ZUVO_EXPORT(OLM) int convertrgbtopal(int32_t colours, const imagedesc *source, imagedesc *destination);
/* Looks the 8-bit source's active rectangle up in its palette into the 24-bit destination's
 * (the smaller of the two rectangles). */
ZUVO_EXPORT(OLM) int convertpaltorgb(const imagedesc *source, imagedesc *destination);

/* Information calls: each fills the record from the named file's header (sizes in pixels,
 * depths in bits) without decoding the pixels. */
ZUVO_EXPORT(OLM) int bmpinfo(const char *name, BITMAPINFOHEADER *info);
ZUVO_EXPORT(OLM) int pcxinfo(const char *name, pcxinfodata *info);
ZUVO_EXPORT(OLM) int tgainfo(const char *name, tgainfodata *info);
ZUVO_EXPORT(OLM) int pnginfo(const char *name, pnginfodata *info);
ZUVO_EXPORT(OLM) int tiffinfo(const char *name, tiffinfodata *info);
ZUVO_EXPORT(OLM) int jpeginfo(const char *name, jpeginfodata *info);
ZUVO_EXPORT(OLM) int gifinfo(const char *name, gifinfodata *info);

/* Loaders.  The alpha loaders also fill an 8-bit alpha image (255 where the file has none). */
ZUVO_EXPORT(OLM) int loadbmp(const char *name, imagedesc *image);
ZUVO_EXPORT(OLM) int loadpcx(const char *name, imagedesc *image);
ZUVO_EXPORT(OLM) int loadtga(const char *name, imagedesc *image);
ZUVO_EXPORT(OLM) int loadtgawithalpha(const char *name, imagedesc *image, imagedesc *alpha);
ZUVO_EXPORT(OLM) int loadpng(const char *name, imagedesc *image);
ZUVO_EXPORT(OLM) int loadpngwithalpha(const char *name, imagedesc *image, imagedesc *alpha);
ZUVO_EXPORT(OLM) int loadtif(const char *name, imagedesc *image);
ZUVO_EXPORT(OLM) int loadtifwithalpha(const char *name, imagedesc *image, imagedesc *alpha);
ZUVO_EXPORT(OLM) int loadjpg(const char *name, imagedesc *image);
ZUVO_EXPORT(OLM) int loadgif(const char *name, imagedesc *image);

/* Writers of the active rectangle.  savebmp: compression 0 (none).  savejpg: quality 1-100.
 * savetga: compression 0 none, 1 RLE.  savetif: compression 0 none, 1 LZW.  savepng: mode 0
 * lets the writer choose each row's filter.  savegif takes 8-bit images only. */
ZUVO_EXPORT(OLM) int savebmp(const char *name, const imagedesc *image, int32_t compression);
ZUVO_EXPORT(OLM) int savejpg(const char *name, const imagedesc *image, int32_t quality);
ZUVO_EXPORT(OLM) int savetga(const char *name, const imagedesc *image, int32_t compression);
ZUVO_EXPORT(OLM) int savetif(const char *name, const imagedesc *image, int32_t compression);
ZUVO_EXPORT(OLM) int savepcx(const char *name, const imagedesc *image);
ZUVO_EXPORT(OLM) int savegif(const char *name, const imagedesc *image);
ZUVO_EXPORT(OLM) int savepng(const char *name, const imagedesc *image, int32_t mode);

#ifdef __cplusplus
}
#endif

#endif
