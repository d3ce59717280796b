// The two guards every asynchronous step of the engine layer relies on: a
// main-loop source that dies with its owner, and an async call whose
// continuation never reaches an owner that has gone.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "tests/support/engine_fixture.h"

namespace {

// Runs the main loop until nothing is ready to run.
void Drain() {
  // With FALSE the call does not block and returns whether it dispatched something, so the loop
  // stops at the first pass that finds nothing ready. A delayed post that is not yet due is
  // therefore not waited for.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(SourceHolder, RunsEachPostOnceFromTheMainLoop) {
  GSourceHolder holder;
  std::vector<int> runs;
  holder.Post([&] { runs.push_back(1); });
  holder.Post([&] { runs.push_back(2); });
  EXPECT_TRUE(runs.empty()) << "never inside the call that posts";
  EXPECT_TRUE(holder.Pending());
  ASSERT_TRUE(WaitUntil([&] { return runs.size() == 2; }));
  // A source that stayed installed after its first run would fire again here and add a third entry
  // to runs.
  Drain();
  EXPECT_EQ(runs, (std::vector<int>{1, 2}));
  EXPECT_FALSE(holder.Pending());
}

TEST(SourceHolder, PostsStillWaitingGoWithTheHolderAndFreeTheirFunctions) {
  // Both functions capture the token by value, so its use count tells how many of them still
  // exist: 1 here plus 2 waiting posts gives 3, and it falls back to 1 once the holder's end has
  // freed both.
  auto token = std::make_shared<int>(0);
  bool ran = false;
  {
    GSourceHolder holder;
    holder.Post([&ran, token] { ran = true; });
    holder.Post([&ran, token] { ran = true; }, 10);
    EXPECT_EQ(token.use_count(), 3);
  }
  EXPECT_EQ(token.use_count(), 1) << "the functions are freed with their sources";
  // 100 ms outlasts the 10 ms delay, so a timeout that had survived its holder would fire here and
  // set ran, which outlives the holder.
  PumpFor(0.1);
  EXPECT_FALSE(ran);
}

TEST(SourceHolder, ClearRemovesEveryWaitingPost) {
  GSourceHolder holder;
  int runs = 0;
  holder.Post([&] { ++runs; });
  holder.Post([&] { ++runs; }, 5);
  holder.Clear();
  EXPECT_FALSE(holder.Pending());
  // A post after a clear still runs: the holder stays usable.
  bool later = false;
  // The 20 ms delay is longer than the cleared post's 5 ms. Once later is true, a cleared post
  // still installed would have had its turn, so the check of runs below means something.
  holder.Post([&] { later = true; }, 20);
  ASSERT_TRUE(WaitUntil([&] { return later; }));
  EXPECT_EQ(runs, 0);
}

TEST(SourceHolder, ARunMayEndItsHolderOrPostAgain) {
  auto holder = std::make_unique<GSourceHolder>();
  int second = 0;
  bool ended = false;
  holder->Post([&] {
    holder.reset();  // its other post goes with it
    // This uses a capture after the holder is gone, so a running function must stay alive until it
    // returns, even when it destroys the holder that owns it.
    ended = true;
  });
  holder->Post([&] { ++second; });
  ASSERT_TRUE(WaitUntil([&] { return ended; }));
  PumpFor(0.05);
  EXPECT_EQ(second, 0);

  GSourceHolder again;
  int runs = 0;
  // The function captures itself by reference, so step must outlive its posts. Runs 1 and 2 each
  // post it again from inside a run, and run 3 posts nothing, which leaves the holder with nothing
  // pending.
  std::function<void()> step = [&] {
    if (++runs < 3) again.Post(step);
  };
  again.Post(step);
  ASSERT_TRUE(WaitUntil([&] { return runs == 3 && !again.Pending(); }));
}

TEST(SourceHolder, ADelayedPostWaitsItsTime) {
  GSourceHolder holder;
  std::vector<std::string> order;
  // The delayed post goes in first, so if the delay were ignored the order would come out
  // reversed.
  holder.Post([&] { order.push_back("delayed"); }, 60);
  holder.Post([&] { order.push_back("idle"); });
  const gint64 start = g_get_monotonic_time();
  ASSERT_TRUE(WaitUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"idle", "delayed"}));
  // Monotonic time is in microseconds. The start is read after the post was made, so the measured
  // wait can fall a little short of the delay: 60000 less 5000 accepts 55 ms or more.
  EXPECT_GE(g_get_monotonic_time() - start, 60 * 1000 - 5000);
}

// An owner as the engine layer has them: its cancellable ends with it.
struct TOwner {
  GRef<GCancellable> Alive = GRef<GCancellable>::Adopt(g_cancellable_new());
  // The destructor's body runs before the members are destroyed, so Alive is still valid when it
  // is cancelled.
  ~TOwner() { g_cancellable_cancel(Alive.get()); }
  std::string Got;
};

// A call that completes from the main loop with a value whatever its
// cancellable says, as engine calls that ignore cancellation do.
void StartStubbornCall(GCancellable*, GAsyncReadyCallback aReady, gpointer aData) {
  // The task is created without a cancellable, because GTask by default reports a cancelled error
  // in place of the value once its cancellable is cancelled. The idle function holds the task's
  // reference and drops it after returning the value.
  GTask* task = g_task_new(nullptr, nullptr, aReady, aData);
  g_idle_add_once(
      [](gpointer aTask) {
        g_task_return_pointer(G_TASK(aTask), g_strdup("answer"), g_free);
        g_object_unref(aTask);
      },
      task);
}

// The unique_ptr makes this result move-only, so it must be moved all the way to the continuation,
// and its text is freed even when no continuation takes it.
struct TFinished {
  int* Count;
  std::unique_ptr<char, decltype(&g_free)> Text{nullptr, g_free};
};

// The count lives with the caller, so a test can see that the finish step ran even when the
// continuation did not. Propagating the pointer hands the string over to the result, which then
// frees it.
auto FinishStubborn(int* aCount) {
  return [aCount](GObject*, GAsyncResult* aResult, GError** aError) {
    ++*aCount;
    TFinished finished{aCount};
    finished.Text.reset(static_cast<char*>(g_task_propagate_pointer(G_TASK(aResult), aError)));
    return finished;
  };
}

TEST(AsyncCall, ThenGetsTheFinishedValueWhileTheOwnerLives) {
  TOwner owner;
  int finishes = 0;
  bool done = false;
  GAsyncCall(owner.Alive.get(), StartStubbornCall, FinishStubborn(&finishes),
             [&owner, &done](TFinished aValue, const GErrorHolder& aError) {
               EXPECT_FALSE(aError);
               owner.Got = aValue.Text.get();
               done = true;
             });
  EXPECT_FALSE(done);
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  EXPECT_EQ(owner.Got, "answer");
  EXPECT_EQ(finishes, 1);
}

TEST(AsyncCall, AnOwnerGoneBeforeTheAnswerIsNeverTouchedYetTheResultIsFinished) {
  auto owner = std::make_unique<TOwner>();
  int finishes = 0;
  bool thenRan = false;
  GAsyncCall(owner->Alive.get(), StartStubbornCall, FinishStubborn(&finishes),
             [o = owner.get(), &thenRan](TFinished, const GErrorHolder&) {
               thenRan = true;
               o->Got = "touched";  // a use after free, were it to run
             });
  // Ending the owner cancels Alive before the main loop has turned. The stubborn call still
  // answers, so the finish step has to run and take the string, while the continuation has to be
  // dropped.
  owner.reset();
  ASSERT_TRUE(WaitUntil([&] { return finishes == 1; })) << "the result must still be finished to be freed";
  PumpFor(0.05);
  EXPECT_FALSE(thenRan);
}

TEST(AsyncCall, ACancelledGioCallReportsNothingAndHandsTheErrorToFinish) {
  auto owner = std::make_unique<TOwner>();
  // The file need not exist: the cancellation comes before the main loop turns, so the finish step
  // gets the cancelled error and not a "not found" one.
  g_autofree char* path = g_build_filename(g_get_tmp_dir(), "quillet-async-probe", nullptr);
  g_autoptr(GFile) file = g_file_new_for_path(path);
  bool finished = false, cancelledSeen = false, thenRan = false;
  GAsyncCall(
      owner->Alive.get(),
      [&](GCancellable* aCancellable, GAsyncReadyCallback aReady, gpointer aData) {
        g_file_query_info_async(file, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                                aCancellable, aReady, aData);
      },
      [&](GObject* aFile, GAsyncResult* aResult, GError** aError) {
        auto info = GRef<GFileInfo>::Adopt(g_file_query_info_finish(G_FILE(aFile), aResult, aError));
        finished = true;
        // The error is examined here because the finish step is the only place that sees it once
        // the owner has gone.
        cancelledSeen = g_error_matches(*aError, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        return info;
      },
      [&](GRef<GFileInfo>, const GErrorHolder&) { thenRan = true; });
  owner.reset();
  ASSERT_TRUE(WaitUntil([&] { return finished; }));
  EXPECT_TRUE(cancelledSeen);
  EXPECT_FALSE(thenRan);
}

}  // namespace
