/* Periodic service threads over std::thread.
 *
 * The thread mutex is held by the thread for a whole pass and by a caller that holds the
 * thread while its task list changes; task mutexes are only ever tried inside a pass, so a
 * pass never waits for foreground work.  The stop event is a flag under a condition variable;
 * a created thread waits on the same variable until it is started. */
#include "decoder/zuvo_service.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "decoder/zuvo_alloc.h"

struct ServiceThread {
  std::atomic<uint32_t> state;
  uint32_t period;
  /* stop event, and the resume signal of a created thread */
  std::mutex event_lock;
  std::condition_variable event;
  bool stop_signalled;
  bool resumed;
  std::thread handle;
  std::atomic<pid_t> thread_id;
  std::mutex mutex;
  ServiceTask *tasks; /* newest first; head stored and loaded atomically */
  uint32_t pass;
  uint32_t task_count;
  int nice_value; /* best-effort priority of the thread */
};

namespace {

std::atomic<int32_t> timer_periods{0};
constexpr int kMaxTried = 16;
/* A pass that finds every mutex it wants busy gives up after this long. */
constexpr auto kFruitlessLimit = std::chrono::milliseconds(1000);

ServiceTask *list_head(ServiceThread *t) { return __atomic_load_n(&t->tasks, __ATOMIC_ACQUIRE); }

/* Orders the tasks with work by descending priority; among equals the task nearer the end of
 * the list comes first.  Null when no task has work or the state left running. */
ServiceTask *order_tasks(ServiceThread *t, bool *stopped) {
  ServiceTask *order = nullptr;
  for (ServiceTask *task = list_head(t); task; task = task->next) {
    if (t->state.load() != SERVICE_RUNNING) {
      *stopped = true;
      return nullptr;
    }
    uint32_t p = task->priority_fn ? task->priority_fn(task, t->pass) : 0;
    task->priority = p;
    if (p == 0) continue;
    ServiceTask **link = &order;
    while (*link && (*link)->priority > p) link = &(*link)->order;
    task->order = *link;
    *link = task;
  }
  return order;
}

void run_tasks(ServiceThread *t) {
  __atomic_add_fetch(&t->pass, 1u, __ATOMIC_RELAXED); /* read by statistics on other threads */
  auto fruitless_since = std::chrono::steady_clock::now();
  for (;;) {
    bool stopped = false;
    ServiceTask *order = order_tasks(t, &stopped);
    if (!order) return;
    ServiceTask *chosen = nullptr;
    int tried = 0;
    for (ServiceTask *task = order; task && tried < kMaxTried; task = task->order, tried++) {
      if (task->mutex && ServiceTaskTryLock(task)) {
        chosen = task;
        break;
      }
    }
    if (chosen) {
      chosen->work_fn(chosen, t->pass);
      ServiceTaskUnlock(chosen);
      fruitless_since = std::chrono::steady_clock::now();
      continue;
    }
    /* every wanted mutex is busy: wait a little instead of spinning, and not for ever */
    if (std::chrono::steady_clock::now() - fruitless_since > kFruitlessLimit) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void thread_main(ServiceThread *t) {
  t->thread_id.store(pid_t(syscall(SYS_gettid)));
  {
    std::unique_lock<std::mutex> lock(t->event_lock);
    t->event.wait(lock, [t] { return t->resumed || t->stop_signalled; });
  }
  if (t->nice_value) (void)setpriority(PRIO_PROCESS, id_t(t->thread_id.load()), t->nice_value);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(t->event_lock);
      if (t->event.wait_for(lock, std::chrono::milliseconds(t->period),
                            [t] { return t->stop_signalled; })) {
        t->stop_signalled = false; /* auto-reset */
        return;
      }
    }
    std::lock_guard<std::mutex> guard(t->mutex);
    uint32_t state = t->state.load();
    if (state == SERVICE_QUIT) return;
    if (state == SERVICE_RUNNING && list_head(t)) run_tasks(t);
  }
}

/* Sets hold requested (a running pass stops at its next check) and takes the thread mutex,
 * so no pass runs until the thread is started again. */
void hold(ServiceThread *t) {
  t->state.store(SERVICE_HOLD_REQUESTED);
  t->mutex.lock();
  t->state.store(SERVICE_HELD);
}

void release_hold(ServiceThread *t) {
  t->state.store(SERVICE_RUNNING);
  t->mutex.unlock();
}

/* Ends a held thread and frees it. */
void destroy_held(ServiceThread *t) {
  {
    std::lock_guard<std::mutex> lock(t->event_lock);
    t->stop_signalled = true;
    t->resumed = true;
  }
  t->state.store(SERVICE_QUIT);
  t->event.notify_all();
  t->mutex.unlock();
  if (t->handle.joinable()) t->handle.join();
  t->~ServiceThread();
  utilfree(t);
  timer_periods.fetch_sub(1);
}

bool unlink_task(ServiceThread *t, ServiceTask *task) {
  for (ServiceTask **link = &t->tasks; *link; link = &(*link)->next) {
    if (*link == task) {
      __atomic_store_n(link, task->next, __ATOMIC_RELEASE);
      task->next = nullptr;
      t->task_count--;
      return true;
    }
  }
  return false;
}

ServiceThread *g_io = nullptr;
ServiceThread *g_sound = nullptr;

}  // namespace

extern "C" ServiceThread *ServiceThreadCreate(int32_t n) {
  if (n == 0) return nullptr;
  void *mem = utilmalloc(sizeof(ServiceThread));
  if (!mem) return nullptr;
  ServiceThread *t = new (mem) ServiceThread();
  t->state.store(SERVICE_CREATED);
  t->period = 1000u / uint32_t(n < 0 ? -int64_t(n) : int64_t(n));
  t->stop_signalled = false;
  t->resumed = false;
  t->thread_id.store(0);
  t->tasks = nullptr;
  t->pass = 1;
  t->task_count = 0;
  t->nice_value = n < 0 ? 5 : 0;
  try {
    t->handle = std::thread(thread_main, t);
  } catch (...) {
    t->~ServiceThread();
    utilfree(t);
    return nullptr;
  }
  timer_periods.fetch_add(1);
  return t;
}

extern "C" void ServiceThreadStart(ServiceThread *t) {
  if (!t) return;
  uint32_t previous = t->state.exchange(SERVICE_RUNNING);
  if (previous == SERVICE_CREATED) {
    {
      std::lock_guard<std::mutex> lock(t->event_lock);
      t->resumed = true;
    }
    t->event.notify_all();
  } else if (previous == SERVICE_HELD) {
    t->mutex.unlock();
  }
}

extern "C" int ServiceThreadAddTask(ServiceThread *t, ServiceTask *task,
                                    ServiceTaskPriorityFn priority, ServiceTaskWorkFn work) {
  if (!t || !task) return 0;
  task->mutex = nullptr;
  if (!ServiceTaskMutexCreate(task)) return 0;
  task->order = nullptr;
  task->priority = 0;
  task->priority_fn = priority;
  task->work_fn = work;
  task->next = list_head(t);
  t->task_count++;
  __atomic_store_n(&t->tasks, task, __ATOMIC_RELEASE);
  return 1;
}

extern "C" uint32_t ServiceThreadRemoveTasks(ServiceThread *io, ServiceTask *io_task,
                                             ServiceThread *sound, ServiceTask *sound_task,
                                             int destroy) {
  ServiceThread *threads[2] = {io, sound};
  ServiceTask *tasks[2] = {io_task, sound_task};
  bool held[2] = {false, false};
  /* Hold each thread before its task is unlinked, so that no pass still walks the list or
   * runs the task when the task's mutex is closed. */
  for (int i = 0; i < 2; i++) {
    if (!threads[i] || !tasks[i] || !tasks[i]->mutex) continue;
    if (i == 1 && threads[1] == threads[0] && held[0]) {
      held[1] = false;
    } else {
      hold(threads[i]);
      held[i] = true;
    }
    unlink_task(threads[i], tasks[i]);
    ServiceTaskMutexDestroy(tasks[i]); /* its lock calls now act as no lock */
  }
  uint32_t result = 0;
  for (int i = 0; i < 2; i++) {
    if (!held[i]) continue;
    if (destroy && threads[i]->task_count == 0) {
      destroy_held(threads[i]);
      result |= 1u << i;
    } else {
      release_hold(threads[i]);
    }
  }
  return result;
}

extern "C" void ServiceThreadDestroy(ServiceThread *t) {
  if (!t) return;
  hold(t);
  destroy_held(t);
}

extern "C" uint32_t ServiceThreadPeriod(const ServiceThread *t) { return t ? t->period : 0; }
extern "C" uint32_t ServiceThreadTaskCount(const ServiceThread *t) { return t ? t->task_count : 0; }
extern "C" uint32_t ServiceThreadPass(const ServiceThread *t) {
  return t ? __atomic_load_n(&t->pass, __ATOMIC_RELAXED) : 0;
}
extern "C" uint32_t ServiceThreadState(const ServiceThread *t) { return t ? t->state.load() : 0; }
extern "C" int32_t ServiceTimerPeriodCount(void) { return timer_periods.load(); }

extern "C" ServiceThread *ZuvoIoThread(void) { return g_io; }
extern "C" ServiceThread *ZuvoSoundThread(void) { return g_sound; }

extern "C" int ZuvoServiceAddTask(int sound, ServiceTask *task, ServiceTaskPriorityFn priority,
                                  ServiceTaskWorkFn work) {
  ServiceThread *&slot = sound ? g_sound : g_io;
  bool created = false;
  if (!slot) {
    slot = ServiceThreadCreate(sound ? -13 : 5);
    if (!slot) return 0;
    created = true;
  }
  int added = ServiceThreadAddTask(slot, task, priority, work);
  if (created) {
    if (!added) {
      ServiceThreadDestroy(slot);
      slot = nullptr;
      return 0;
    }
    ServiceThreadStart(slot);
  }
  return added;
}

extern "C" void ZuvoServiceRemoveTasks(ServiceTask *io_task, ServiceTask *sound_task) {
  uint32_t gone = ServiceThreadRemoveTasks(g_io, io_task, g_sound, sound_task, 1);
  if (gone & 1u) g_io = nullptr;
  if (gone & 2u) g_sound = nullptr;
}
