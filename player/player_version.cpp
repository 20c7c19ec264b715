// The new-version question: at most once a week, when the family's front end lies beside the
// player, it offers to open the maker's version-check page and then closes the player.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock/clock.h"
#include "platform/profile/profile.h"
#include "player/player.h"
#include "player/player_reports.h"

namespace {

const char kSection[] = "OLM Video Tools";
const char kDateKey[] = "LastVersionCheckDate";
const char kBuildDate[] = "2004-09-01";
const char kQuestion[] =
    "It's been a while since you checked for a more recent Zuvo version.\n\n"
    "Would you like to check for a newer version of Zuvo on the Internet?\n\n"
    "If you choose to check for a new version, Zuvo will close to allow the update to install.";

void FormatDate(char *out, int32_t year, int32_t month, int32_t day) {
  std::snprintf(out, VERSION_DATE_SIZE, "%04i-%02i-%02i", year, month, day);
}

}  // namespace

void MakeVersionCheckDates(const ZuvoLocalDate *d, VersionCheckDates *out) {
  FormatDate(out->today, d->year, d->month, d->day);
  if (d->month == 1 || d->month == 2) {
    FormatDate(out->two_months_ago, d->year - 1, d->month + 10, d->day);
  } else {
    FormatDate(out->two_months_ago, d->year, d->month - 2, d->day);
  }
  if (d->day > 7) {
    FormatDate(out->week_ago, d->year, d->month, d->day - 7);
  } else if (d->month == 1) {
    FormatDate(out->week_ago, d->year - 1, 12, d->day + 23);
  } else {
    FormatDate(out->week_ago, d->year, d->month - 1, d->day + 23);
  }
}

int FindFrontEnd(const char *program_path) {
  if (!program_path) return 0;
  std::string path(program_path);
  size_t slash = path.find_last_of('/');
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "olmvideo";
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? 1 : 0;
}

void StoreVersionCheckDate(void) {
  ZuvoLocalDate today;
  zuvo_local_date(&today);
  VersionCheckDates dates;
  MakeVersionCheckDates(&today, &dates);
  zuvo_profile_write_string(kSection, kDateKey, dates.today);
}

void OpenVersionCheckPage(Player *p) {
  // The maker's site (scheme and host) is a setting, as the home page is.
  char site[256];
  zuvo_profile_get_string(kSection, "WebSite", "https://zuvo.example", site, sizeof site);
  char url[320];
  std::snprintf(url, sizeof url, "%s/scripts/zuvover.asp?ver=1.6g", site);
  p->host->open_url(p->host->ctx, url);
  zuvo_sleep_ms(250);
  StoreVersionCheckDate();
  PlayerDestroyWindow(p);
}

int CheckForNewVersion(Player *p) {
  ZuvoLocalDate today;
  zuvo_local_date(&today);
  VersionCheckDates dates;
  MakeVersionCheckDates(&today, &dates);
  if (!(std::strcmp(kBuildDate, dates.two_months_ago) < 0)) return 0;
  char last[15];
  zuvo_profile_get_string(kSection, kDateKey, kBuildDate, last, sizeof last);
  if (!(std::strcmp(last, dates.week_ago) < 0)) return 0;
  // Stored before asking, so a No also counts as a check.
  StoreVersionCheckDate();
  if (!p->host->ask_yes_no || !p->host->ask_yes_no(p->host->ctx, p->window, kQuestion, "New version check..."))
    return 0;
  OpenVersionCheckPage(p);
  return 1;
}
