// The messages of the conversion layer's opens and reads, as every one of them sends them.
#ifndef ZUVO_MEDIA_MESSAGE_H
#define ZUVO_MEDIA_MESSAGE_H

#include "media/olm_message.h"

// Sends the printf-formatted text, whole, to callback with kind; returns the low byte of the
// callback's result, 0 without a callback.
int OLMMessage(MessageCallback callback, int kind, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#endif
