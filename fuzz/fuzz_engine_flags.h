/* Engine flags that a target sets for itself from LLVMFuzzerInitialize, put ahead of the
 * command line's own so that a flag given there still wins.
 *
 * kFewRareFeatures: the entropic schedule keeps a list of the rarest features and, for every
 * feature an input reaches, looks it up in that list one entry after another.  By default the
 * list keeps every feature reached fewer than 256 times, which for the targets whose inputs
 * each run a chain of probes (a few thousand features an input, tens of thousands over the
 * corpus) is thousands of entries: the look-ups then cost more than running the input.  With
 * the threshold at 2 the list shrinks back to its 100 rarest features whenever a new feature
 * comes, and the schedule still favours the inputs that reach them. */
#ifndef ZUVO_FUZZ_ENGINE_FLAGS_H
#define ZUVO_FUZZ_ENGINE_FLAGS_H

#include <vector>

inline constexpr const char *kFewRareFeatures = "-entropic_feature_frequency_threshold=2";

/* kNoReload: the engine lists its corpus folder again every second and reads what other
 * processes added to it; a target that runs alone on its folder (as CI runs each) finds only
 * its own files there, and the listing, a look at every file of a corpus of thousands, costs
 * as much as running some inputs. */
inline constexpr const char *kNoReload = "-reload=0";

/* Puts flag after the program's name in *argv (again and again: each call's flag goes first). */
inline void FuzzPrependFlag(int *argc, char ***argv, const char *flag) {
  static std::vector<char *> args;  // outlives the engine's use of argv
  if (*argc < 1) return;
  std::vector<char *> next(*argv, *argv + *argc);  // *argv may be args itself
  next.insert(next.begin() + 1, const_cast<char *>(flag));
  next.push_back(nullptr);
  args.swap(next);
  *argc += 1;
  *argv = args.data();
}

#endif
