// Downloads a page starts by itself, on the real engine: they wait for the
// answer to the page's one question, nothing written meanwhile; the answer
// holds for the page until it is left; the program's own load of a file is
// never asked about.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "engine/webkit/downloads/downloads.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

// Three frames answered with an attachment each, at load, with no user action.
const char* const kPage = R"html(<html><head><title>Page</title></head><body><script>
function more(n) { for (let i = 0; i < n; ++i) {
  const frame = document.createElement('iframe'); frame.src = '/file?' + Math.random();
  document.body.appendChild(frame); } }
addEventListener('load', () => more(3));
</script></body></html>)html";

class DownloadPermissionEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    FBrowser->DownloadsPart()->DownloadFolder = FFolder;
    FServer.RouteContent("/page", "text/html", kPage);
    FServer.RouteContent("/file", "text/plain", "data", 200, {{"Content-Disposition", "attachment; filename=f.txt"}});
    FBrowser->OnDownloadsQuestion.connect([this](std::shared_ptr<TDownloadsQuestion> aQuestion) {
      FQuestions.push_back(aQuestion);
    });
    FBrowser->OnDownloadStarting.connect([this](TCoreWebView2DownloadStartingEventArgs& aArgs) {
      aArgs.Handled = true;
      FOperations.push_back(aArgs.DownloadOperation());
    });
    // Connected after the browser's own: when it runs, the browser has decided.
    FSessionStarted = GSignalConnection(FBrowser->Session(), "download-started",
                                        G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload*, gpointer aSelf) {
                                          ++static_cast<DownloadPermissionEngineTest*>(aSelf)->FEngineStarts;
                                        }),
                                        this);
  }
  void TearDown() override {
    FSessionStarted.disconnect();
    FQuestions.clear();
    FOperations.clear();
    EngineTest::TearDown();
  }
  int Files() const {
    int count = 0;
    if (GDir* dir = g_dir_open(FFolder.c_str(), 0, nullptr)) {
      while (g_dir_read_name(dir)) ++count;
      g_dir_close(dir);
    }
    return count;
  }
  bool AllEnded() const {
    for (const auto& operation : FOperations)
      if (operation->State() == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return false;
    return true;
  }
  // The page's three downloads have started and wait for the question's answer.
  std::shared_ptr<TDownloadsQuestion> LoadPageAndWaitForQuestion() {
    const int before = FEngineStarts;
    if (LoadAndWait(FServer.Url("/page")) != 200) ADD_FAILURE() << "the page did not load";
    if (!WaitUntil([&] { return FEngineStarts >= before + 3; })) ADD_FAILURE() << "the page's downloads never started";
    return FQuestions.empty() ? nullptr : FQuestions.back();
  }

  TTestServer FServer;
  const std::string FFolder = Scratch.Path() + "/Downloads";
  std::vector<std::shared_ptr<TDownloadsQuestion>> FQuestions;
  std::vector<std::shared_ptr<ICoreWebView2DownloadOperation>> FOperations;
  GSignalConnection FSessionStarted;
  int FEngineStarts = 0;
};

TEST_F(DownloadPermissionEngineTest, ThePagesDownloadsWaitUnwrittenForOneQuestionAndGoWhenAllowed) {
  auto question = LoadPageAndWaitForQuestion();
  ASSERT_NE(question, nullptr) << "no question";
  EXPECT_EQ(FQuestions.size(), 1u) << "asked more than once";
  EXPECT_EQ(question->Count(), 3u);
  EXPECT_EQ(question->Uri(), FServer.Url("/page"));
  EXPECT_TRUE(FOperations.empty()) << "a download went before the answer";
  // The server has had the files' requests; still nothing is written.
  ASSERT_TRUE(WaitUntil([&] { return FServer.Hits("/file") == 3; }));
  EXPECT_EQ(Files(), 0);
  question->Answer(true);
  ASSERT_TRUE(WaitUntil([&] { return FOperations.size() == 3 && AllEnded(); }))
      << FOperations.size() << " started, " << Files() << " files";
  for (const auto& operation : FOperations) EXPECT_EQ(operation->State(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
  EXPECT_EQ(Files(), 3);
  // The answer holds for the page: a later download of its own goes unasked.
  EvalJs("more(1); 'ok'");
  ASSERT_TRUE(WaitUntil([&] { return FOperations.size() == 4 && AllEnded(); }));
  EXPECT_EQ(FQuestions.size(), 1u);
  EXPECT_EQ(Files(), 4);
}

TEST_F(DownloadPermissionEngineTest, RefusedDownloadsWriteNothingAndThePageIsAskedAgainOnceLeft) {
  auto question = LoadPageAndWaitForQuestion();
  ASSERT_NE(question, nullptr);
  question->Answer(false);
  EXPECT_TRUE(question->Answered());
  // Refused for the page: its next download is cancelled at its start, unasked.
  const int before = FEngineStarts;
  EvalJs("more(1); 'ok'");
  ASSERT_TRUE(WaitUntil([&] { return FEngineStarts == before + 1; }));
  ASSERT_TRUE(CatchUp());
  EXPECT_EQ(FQuestions.size(), 1u);
  EXPECT_TRUE(FOperations.empty());
  EXPECT_EQ(Files(), 0);
  // Left and loaded again: a page of its own, asked anew.
  question = LoadPageAndWaitForQuestion();
  EXPECT_EQ(FQuestions.size(), 2u);
  ASSERT_NE(question, nullptr);
  EXPECT_FALSE(question->Answered());
}

// A question nobody answers is refused when let go; one still open when the
// page is left is taken back and its downloads dropped.
TEST_F(DownloadPermissionEngineTest, AQuestionOpenWhenThePageIsLeftIsWithdrawn) {
  auto question = LoadPageAndWaitForQuestion();
  ASSERT_NE(question, nullptr);
  bool withdrawn = false;
  question->Withdrawn.connect([&] { withdrawn = true; });
  ASSERT_EQ(LoadAndWait(FServer.Url("/file-free")), 404);
  EXPECT_TRUE(withdrawn);
  EXPECT_TRUE(question->Answered());
  ASSERT_TRUE(CatchUp());
  EXPECT_TRUE(FOperations.empty());
  EXPECT_EQ(Files(), 0);
}

TEST_F(DownloadPermissionEngineTest, AFileTheProgramLoadsDownloadsUnasked) {
  ASSERT_TRUE(FBrowser->Navigate(FServer.Url("/file")));
  ASSERT_TRUE(WaitUntil([&] { return FOperations.size() == 1 && AllEnded(); }))
      << FOperations.size() << " started, " << FEngineStarts << " by the engine, " << Files() << " files";
  EXPECT_EQ(FOperations[0]->State(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
  EXPECT_TRUE(FQuestions.empty());
  EXPECT_EQ(Files(), 1);
}

}  // namespace
