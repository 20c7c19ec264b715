/* The status window: one small progress window with a Cancel button for a long operation on
 * the caller's own thread.  The caller opens it, sets a status text from time to time, may ask
 * yes/no questions and show messages over it, and closes it at the end.  There is no thread
 * and no timer: every call services the window by taking the calling thread's pending
 * messages.  All calls belong to the thread that opened the window.  Texts are cut to 95
 * bytes (never inside a UTF-8 character).  Compiles as C and as C++. */
#ifndef ZUVO_UTIL_OLM_STATUS_H
#define ZUVO_UTIL_OLM_STATUS_H

#include <stdint.h>

#include "platform/export.h"
#include "platform/window/olm_window.h"

typedef void (*OLMCancelCallback)(void);

/* instance: the caller's resource record (its icon); log_window: receives the final status of
 * each window and its restore notices, or null; auto_close: StatusClose never waits. */
ZUVO_EXPORT(OLM) void StatusInit(const OLMModule *instance, const OLMLogWindow *log_window,
                                 uint8_t auto_close);
/* Makes the (hidden) window with "&Cancel"; 1 opened, 0 not (also while one is open).  The
 * first StatusSet shows it.  cancel is called once the user confirmed cancelling. */
ZUVO_EXPORT(OLM) int32_t StatusOpen(const char *title, const char *second_line,
                                    OLMCancelCallback cancel);
/* Shows text as the status line (and shows a hidden window). */
ZUVO_EXPORT(OLM) void StatusSet(const char *text);
/* A message box over the window; error chooses the error icon.  The result is StatusCheck's. */
ZUVO_EXPORT(OLM) int32_t StatusMessage(const char *text, uint8_t error);
/* As StatusMessage, with caption as the box's title. */
ZUVO_EXPORT(OLM) int32_t StatusMessageTitle(const char *text, const char *caption, uint8_t error);
/* A Yes/No question (No the default button when no_default is set): 1 Yes, 0 No.  The status
 * text shows the question and its answer. */
ZUVO_EXPORT(OLM) uint8_t StatusAsk(const char *question, uint8_t no_default);
/* Takes every pending message of the thread; nonzero when the quit message was among them
 * (the window is then gone for good). */
ZUVO_EXPORT(OLM) int32_t StatusCheck(void);
/* What the button and closing the window do: asks "Do you want to cancel?" unless the user
 * already confirmed; gives 1 once cancelled. */
ZUVO_EXPORT(OLM) uint8_t StatusDoCancel(void);
/* The window when it exists and is shown, else the log window. */
ZUVO_EXPORT(OLM) OLMWindow *StatusGetHWND(void);
/* Sends the final status to the log window and closes.  With wait set (and no auto-close) a
 * shown window turns its button into "&Done" and closes when the user presses it or closes the
 * window; on the console it closes at once.  The result is 1 when the window class could be
 * freed. */
ZUVO_EXPORT(OLM) int32_t StatusClose(int32_t wait);

#endif
