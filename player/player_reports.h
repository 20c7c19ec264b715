/* The player's three reports: the new-version question, the statistics line (/Q) and the
 * playback summary (/S). */
#ifndef ZUVO_PLAYER_REPORTS_H
#define ZUVO_PLAYER_REPORTS_H

#include <stddef.h>
#include <stdint.h>

#include "decoder/zuvo_playback.h"
#include "platform/clock/clock.h"

struct Player;

/* ---- New-version question ---- */

enum { VERSION_DATE_SIZE = 40 }; /* room for any three numbers */

/* The dates the question compares, as "%04i-%02i-%02i" texts. */
typedef struct VersionCheckDates {
  char today[VERSION_DATE_SIZE];
  char two_months_ago[VERSION_DATE_SIZE]; /* the day is not adjusted */
  char week_ago[VERSION_DATE_SIZE];       /* day 1..7 goes to day + 23 of the previous month */
} VersionCheckDates;
void MakeVersionCheckDates(const ZuvoLocalDate *today, VersionCheckDates *out);

/* 1 when the front-end program "olmvideo" lies beside the program file. */
int FindFrontEnd(const char *program_path);
/* Asks at most once a week whether to open the version-check page; 1 when the user said yes
 * (the page was opened and the window destroyed: the program ends). */
int CheckForNewVersion(struct Player *p);
/* Today's date goes to "LastVersionCheckDate". */
void StoreVersionCheckDate(void);
/* Opens the version-check page, stores the date and destroys the window. */
void OpenVersionCheckPage(struct Player *p);

/* ---- Statistics line ---- */

/* The sample whose size makes the room for the line. */
extern const char kStatisticsSample[];
/* The line's text from the figures of about the last second. */
void FormatStatisticsLine(const ZuvoRecentStats *r, char *out, size_t size);
/* Places the window at (x, y) with the given outer size; with /Q it first makes room for the
 * line above the picture (moving the picture origin). */
void SizePlayerWindow(struct Player *p, int32_t x, int32_t y, int32_t width, int32_t height);
/* Draws the line after a played frame. */
void DrawStatisticsLine(struct Player *p);

/* ---- Playback summary ---- */

/* What the summary tells about the display buffer. */
typedef struct SummaryDisplay {
  const char *style_name;
  uint32_t screen_width, screen_height, screen_depth;
} SummaryDisplay;
/* Writes the summary text of totals; 0 (and "") when no frame was decoded. */
int FormatSummaryText(const ZuvoTotals *t, const SummaryDisplay *d, char *out, size_t size);
/* The summary of the captured totals into text; without a decoded frame it clears the
 * summary switch instead. */
void FormatSummary(struct Player *p, char *text, size_t size);

#endif
