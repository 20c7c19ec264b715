/* The callback of every open and create call of the conversion layer: a text and its kind,
 * returning an int of which only the low byte counts.  It may be null wherever it is taken.
 * A nonzero result cancels only the calls that say so (frame progress, palette analysis and
 * reduction); every other caller ignores it.  Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_OLM_MESSAGE_H
#define ZUVO_MEDIA_OLM_MESSAGE_H

typedef int (*MessageCallback)(const char *text, int kind);

/* Kinds of message. */
enum {
  OLM_MESSAGE_NOTICE = 0,     /* notice or progress text */
  OLM_MESSAGE_FIRST = 1,      /* the first progress text of a series */
  OLM_MESSAGE_ERROR = 2,      /* the operation fails after the call */
  OLM_MESSAGE_DECLINED = 3,   /* the user declined to overwrite an output file (no text) */
  OLM_MESSAGE_WARNING = 4     /* warning; work goes on */
};

#endif
