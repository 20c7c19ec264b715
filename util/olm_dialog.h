/* The worker dialog: runs a long job behind a dialog of the caller's design.  The caller's
 * resource record holds the dialog's description, named "OLMDialog", of class "OLMClass";
 * OLMDialogInit shows it, runs the worker on a second thread while the calling thread services
 * the dialog, and returns the worker's result once the dialog is gone and the worker has
 * returned.  The worker and the command callback may ask and tell through OLMDialogAsk and
 * OLMDialogMessage from either thread; the boxes are shown on the dialog's thread.  Message
 * numbers and commands are those of platform/window/olm_window.h.  Compiles as C and as C++. */
#ifndef ZUVO_UTIL_OLM_DIALOG_H
#define ZUVO_UTIL_OLM_DIALOG_H

#include <stdint.h>

#include "platform/export.h"
#include "platform/window/olm_window.h"

/* Runs on the second thread; a nonzero result closes the dialog, 0 leaves it showing "&Done"
 * on control 2 and "<title> - Done!" until the user closes it. */
typedef int32_t (*OLMDialogWorker)(void *user, OLMWindow *dialog);
/* A button's command, or 2 (Cancel) when the user closes the dialog while the worker runs; a
 * result of 0 to a command destroys the dialog. */
typedef int32_t (*OLMDialogCommand)(uint32_t command, OLMWindow *dialog);
typedef void (*OLMDialogTimer)(OLMWindow *dialog);
/* Sees every message of the dialog first; a nonzero result is the message's result. */
typedef intptr_t (*OLMDialogFilter)(OLMWindow *window, uint32_t message, uintptr_t wparam,
                                    intptr_t lparam);

/* show_command is an OLM_SW_* value; parent, when it is a window, has the dialog placed beside
 * it.  0 when the dialog could not be made ("Couldn't create window." is then shown). */
ZUVO_EXPORT(OLM) int32_t OLMDialogInit(const OLMModule *instance, OLMWindow *parent, void *user,
                                       int32_t show_command, int32_t auto_close,
                                       OLMDialogWorker worker, OLMDialogCommand command);
/* A question over the dialog: 1 Yes, 0 No, 2 Cancel.  Flags 32 (low 5 bits aside) add Cancel;
 * the low 5 bits choose the default button: 0 No, 2 Cancel, others Yes. */
ZUVO_EXPORT(OLM) int32_t OLMDialogAsk(const char *text, uint32_t flags);
/* A message over the dialog: 0 OK, 2 otherwise.  Flags 32 add Cancel, low bits 2 make it the
 * default. */
ZUVO_EXPORT(OLM) int32_t OLMDialogMessage(const char *text, uint32_t flags);
/* Calls timer with the dialog every period_ms; the result is the timer's id, 0 without a
 * dialog. */
ZUVO_EXPORT(OLM) uintptr_t OLMDialogSetTimer(OLMDialogTimer timer, uint32_t period_ms);
/* Sets the filter (null removes it) and returns it. */
ZUVO_EXPORT(OLM) OLMDialogFilter OLMDialogSetFilter(OLMDialogFilter filter);

#endif
