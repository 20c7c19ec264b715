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

/* kFastInputsFirst: the entropic schedule scales each input's energy by its run time, so that
 * the inputs that run fastest are mutated up to 30 times as often as the slowest.  For the
 * targets that open files by name, a few inputs of a run's corpus (a damaged appended movie, a
 * list of long junk lines, a picture whose palette is reduced) take milliseconds where most take
 * a tenth of one, and which of them a run happens to keep decided its speed: 3,800 to 6,600
 * executions a second with the same binary.  fuzz_mix's inputs of more frames encode more new
 * sound, and its runs slowed as their corpus grew into them (8,700 to 5,300 over a minute).  With the flag the slow inputs are still run and
 * mutated, only less often, and runs of a minute reached as many edges as without it.  A run is
 * then not repeatable even with a fixed -seed; its findings are, as ever. */
inline constexpr const char *kFastInputsFirst = "-entropic_scale_per_exec_time=1";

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
