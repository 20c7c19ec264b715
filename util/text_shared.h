/* Text functions that the modules share but the library does not export: bounded forms of
 * the word and switch functions, the leftover-switch test, frame numbers in names, a
 * case-blind compare, and the seam through which overwrite and CheckForDup ask.
 * Compiles as C and as C++. */
#ifndef ZUVO_UTIL_TEXT_SHARED_H
#define ZUVO_UTIL_TEXT_SHARED_H

#include "util/olm_text.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bounded forms (dest_size bytes, terminator included; longer results are cut). */
void GetAndRemoveFirstN(char *dest, size_t dest_size, char *text);
void GetAndRemoveFirstQuotedN(char *dest, size_t dest_size, char *text);
uint8_t GetSwitchStrN(char *text, char letter, char *dest, size_t dest_size, const char *def);

/* The first '/' outside double quotes: a switch that nothing took (null when none). */
char *FindLeftoverSwitch(const char *text);

/* Copies pattern and puts the number's decimal digits in place of its '?' (right to left);
 * digits left over are inserted before the leftmost one.  dest holds 256 bytes. */
void InsertFrameNumber(char *dest, const char *pattern, uint32_t number);
/* Compares exactly count characters with 'A'-'Z' folded to lower case: -1, 0 or 1. */
int CompareNoCase(const char *a, const char *b, uint32_t count);

/* Where overwrite and CheckForDup ask and tell: by default the status window (StatusAsk with
 * No as the default button, StatusMessage with the error icon) and the worker dialog
 * (OLMDialogAsk); tests install their own. */
typedef struct OLMTextUi {
  /* Status window question with No as the default button: nonzero to go ahead. */
  uint8_t (*status_ask)(const char *text);
  /* Worker dialog question with No as the default button: nonzero for Yes. */
  uint8_t (*dialog_ask)(const char *text);
  /* Status window message with the error icon. */
  void (*status_message)(const char *text);
} OLMTextUi;
/* Installs ui (kept by pointer); null restores the defaults. */
void OLMTextSetUi(const OLMTextUi *ui);

#ifdef __cplusplus
}
#endif

#endif
