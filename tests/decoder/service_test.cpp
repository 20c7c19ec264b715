// Service threads: creation and destruction with their tasks, priority order, busy tasks
// skipped, removal under a running pass.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "decoder/zuvo_service.h"

namespace {

int ThreadCount() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/task")) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') n++;
    closedir(d);
  }
  return n;
}

// Waits up to two seconds for cond.
template <class F>
bool Eventually(F cond) {
  for (int i = 0; i < 400; i++) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

// A task node with its counters; the priority is fixed unless `once` makes it report work
// only once per pass.
struct Job {
  ServiceTask node{};  // first member: the callbacks cast back
  std::atomic<uint32_t> priority{0};
  std::atomic<int> runs{0};
  std::atomic<uint32_t> last_pass{0};
  bool once = true;
  std::mutex *order_lock = nullptr;
  std::vector<int> *order = nullptr;
  int tag = 0;
};

uint32_t JobPriority(ServiceTask *t, uint32_t pass) {
  Job *j = reinterpret_cast<Job *>(t);
  if (j->once && j->last_pass.load() == pass) return 0;
  return j->priority.load();
}

void JobWork(ServiceTask *t, uint32_t pass) {
  Job *j = reinterpret_cast<Job *>(t);
  j->runs++;
  j->last_pass.store(pass);
  if (j->order) {
    std::lock_guard<std::mutex> g(*j->order_lock);
    j->order->push_back(j->tag);
  }
}

TEST(ServiceThread, PeriodsAndCreateFailure) {
  ServiceThread *io = ServiceThreadCreate(5);
  ServiceThread *snd = ServiceThreadCreate(-13);
  ASSERT_TRUE(io && snd);
  EXPECT_EQ(ServiceThreadPeriod(io), 200u);
  EXPECT_EQ(ServiceThreadPeriod(snd), 76u);
  EXPECT_EQ(ServiceThreadState(io), uint32_t(SERVICE_CREATED));
  EXPECT_EQ(ServiceThreadPass(io), 1u);
  EXPECT_EQ(ServiceThreadCreate(0), nullptr);
  // a created, never started thread ends too
  ServiceThreadDestroy(io);
  ServiceThreadDestroy(snd);
}

TEST(ServiceThread, ThreadsLiveWithTheirTasksAndTimerStaysBalanced) {
  int base = ThreadCount();
  int32_t periods = ServiceTimerPeriodCount();
  Job a, b, s;
  a.priority = b.priority = s.priority = 10;
  ASSERT_TRUE(ZuvoServiceAddTask(0, &a.node, JobPriority, JobWork));
  ASSERT_TRUE(ZuvoServiceAddTask(0, &b.node, JobPriority, JobWork));
  ASSERT_TRUE(ZuvoServiceAddTask(1, &s.node, JobPriority, JobWork));
  EXPECT_EQ(ThreadCount(), base + 2);
  EXPECT_EQ(ServiceTimerPeriodCount(), periods + 2);
  EXPECT_EQ(ServiceThreadTaskCount(ZuvoIoThread()), 2u);
  EXPECT_TRUE(Eventually([&] { return a.runs > 0 && b.runs > 0 && s.runs > 0; }));

  // closing the first movie (I/O task only) keeps both threads
  ZuvoServiceRemoveTasks(&a.node, nullptr);
  EXPECT_EQ(a.node.mutex, nullptr);
  ASSERT_NE(ZuvoIoThread(), nullptr);
  EXPECT_EQ(ServiceThreadTaskCount(ZuvoIoThread()), 1u);
  int runs = a.runs;
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  EXPECT_EQ(a.runs, runs);  // a removed task never runs again
  EXPECT_EQ(ThreadCount(), base + 2);

  // the last tasks destroy both threads
  ZuvoServiceRemoveTasks(&b.node, &s.node);
  EXPECT_EQ(ZuvoIoThread(), nullptr);
  EXPECT_EQ(ZuvoSoundThread(), nullptr);
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == base; }));
  EXPECT_EQ(ServiceTimerPeriodCount(), periods);

  // a later open creates them again
  for (int round = 0; round < 3; round++) {
    ASSERT_TRUE(ZuvoServiceAddTask(1, &s.node, JobPriority, JobWork));
    EXPECT_NE(ZuvoSoundThread(), nullptr);
    ZuvoServiceRemoveTasks(nullptr, &s.node);
    EXPECT_EQ(ZuvoSoundThread(), nullptr);
  }
  EXPECT_EQ(ServiceTimerPeriodCount(), periods);
}

TEST(ServiceThread, RemovingOnlyTheSoundTaskLeavesTheIoThread) {
  Job io, snd;
  io.priority = snd.priority = 1;
  ASSERT_TRUE(ZuvoServiceAddTask(0, &io.node, JobPriority, JobWork));
  ASSERT_TRUE(ZuvoServiceAddTask(1, &snd.node, JobPriority, JobWork));
  ServiceThread *t = ZuvoIoThread();
  ZuvoServiceRemoveTasks(nullptr, &snd.node);
  EXPECT_EQ(ZuvoSoundThread(), nullptr);
  EXPECT_EQ(ZuvoIoThread(), t);
  EXPECT_EQ(ServiceThreadState(t), uint32_t(SERVICE_RUNNING));
  ZuvoServiceRemoveTasks(&io.node, nullptr);
  EXPECT_EQ(ZuvoIoThread(), nullptr);
}

TEST(ServiceThread, MostUrgentFirstAndEqualsOldestFirst) {
  ServiceThread *t = ServiceThreadCreate(50);
  ASSERT_NE(t, nullptr);
  std::mutex lock;
  std::vector<int> order;
  Job jobs[4];
  uint32_t prio[4] = {5, 9, 5, 1};  // added in this order: the list is newest first
  for (int i = 0; i < 4; i++) {
    jobs[i].priority = prio[i];
    jobs[i].tag = i;
    jobs[i].order = &order;
    jobs[i].order_lock = &lock;
    ASSERT_TRUE(ServiceThreadAddTask(t, &jobs[i].node, JobPriority, JobWork));
  }
  ServiceThreadStart(t);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> g(lock);
    return order.size() >= 4;
  }));
  for (Job &j : jobs) ServiceThreadRemoveTasks(t, &j.node, nullptr, nullptr, 0);
  ServiceThreadDestroy(t);
  std::vector<int> first(order.begin(), order.begin() + 4);
  EXPECT_EQ(first, (std::vector<int>{1, 0, 2, 3}));
}

TEST(ServiceThread, BusyTaskIsSkippedAndRetriedUntilFree) {
  ServiceThread *t = ServiceThreadCreate(100);
  ASSERT_NE(t, nullptr);
  Job busy, other;
  busy.priority = 100;
  other.priority = 1;
  busy.once = other.once = true;
  ASSERT_TRUE(ServiceThreadAddTask(t, &busy.node, JobPriority, JobWork));
  ASSERT_TRUE(ServiceThreadAddTask(t, &other.node, JobPriority, JobWork));
  ServiceTaskLock(&busy.node);  // a long foreground read holds it
  ServiceThreadStart(t);
  EXPECT_TRUE(Eventually([&] { return other.runs > 0; }));
  EXPECT_EQ(busy.runs, 0);
  ServiceTaskUnlock(&busy.node);
  EXPECT_TRUE(Eventually([&] { return busy.runs > 0; }));
  ServiceThreadRemoveTasks(t, &busy.node, nullptr, nullptr, 0);
  ServiceThreadRemoveTasks(t, &other.node, nullptr, nullptr, 0);
  ServiceThreadDestroy(t);
}

TEST(ServiceThread, FruitlessPassEndsAndRemovalWaitsForNoPass) {
  ServiceThread *t = ServiceThreadCreate(100);
  ASSERT_NE(t, nullptr);
  Job job;
  job.priority = 0xFFFFFFFFu;
  job.once = false;  // always urgent
  ASSERT_TRUE(ServiceThreadAddTask(t, &job.node, JobPriority, JobWork));
  ServiceTaskLock(&job.node);
  ServiceThreadStart(t);
  // the pass only retries the held mutex; it sleeps between tries and gives up after about
  // a second, so the next passes keep coming
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  uint32_t pass = ServiceThreadPass(t);
  EXPECT_GE(pass, 2u);
  EXPECT_EQ(job.runs, 0);
  ServiceTaskUnlock(&job.node);
  EXPECT_TRUE(Eventually([&] { return job.runs > 10; }));
  // removal holds the thread first: an always-busy pass is stopped, the task unlinked
  uint32_t gone = ServiceThreadRemoveTasks(t, &job.node, nullptr, nullptr, 1);
  EXPECT_EQ(gone, 1u);
  EXPECT_EQ(job.node.mutex, nullptr);
  EXPECT_EQ(ServiceTaskTryLock(&job.node), 1);  // a removed task locks as no lock
}

}  // namespace
