// The download list over scripted downloads: sizes as the desktop writes
// them, where each file went, Cancel, Open folder and what it says when no
// file manager exists; its place at the end of the command menu and its key.
#include <gtest/gtest.h>

#include <deque>

#include <giomm/menumodel.h>

#include "dialogs/platform_windows.h"
#include "tests/support/window_fixture.h"

namespace {

// Answers Open folder as the test says, recording what it was asked.
class TScriptedFileManager final : public TFileManager {
 public:
  // Paths in the order ShowItem was called. Each is recorded before the answer is looked up, so a
  // call that gets no answer still shows here.
  std::vector<std::string> Asked;
  // Used up from the front, one per ShowItem call. When it is empty the call returns without
  // running aDone, like a file manager that never replies.
  std::deque<std::pair<TFileShown, std::string>> Answers;
  void ShowItem(const std::string& aPath, TDone aDone) override {
    Asked.push_back(aPath);
    if (Answers.empty()) return;
    // The pair is copied out because pop_front destroys the element. It is popped before aDone
    // runs, so a callback that asked again would get the next answer, not the same one.
    auto [how, error] = Answers.front();
    Answers.pop_front();
    aDone(how, error);
  }
};

// Fills the fields directly and emits nothing; a test that changes them later must emit the
// matching signal itself. The default path is what yields the name "file.bin" and the folder
// "/home/u/Downloads" in the rows.
std::shared_ptr<TScriptedDownload> Download(std::int64_t aReceived, std::int64_t aTotal, int aState,
                                            std::string aPath = "/home/u/Downloads/file.bin") {
  auto d = std::make_shared<TScriptedDownload>();
  d->Received = aReceived;
  d->Total = aTotal;
  d->StateValue = aState;
  d->Path = std::move(aPath);
  return d;
}

// Sizes as GLib writes them: a no-break space between number and unit.
TEST(DownloadListTest, EachRowSaysItsSizeItsOutcomeAndWhereTheFileWent) {
  struct Case {
    std::int64_t Received, Total;
    int State;
    const char* Progress;
    const char* Status;
    bool CanCancel, CanOpenFolder;
  };
  // A total of 0 means the size is unknown, and the text is then the received amount alone. Units
  // are decimal: 1500000 bytes read 1.5 MB, where division by 1024 twice would give 1.4. Cancel
  // goes with a running download; Open folder is refused here just for the interrupted one.
  const Case cases[] = {
      {0, 0, COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, "0 bytes", "Downloading", true, true},
      {900, 0, COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, "900 bytes", "Downloading", true, true},
      {1500000, 3000000, COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, "1.5\xC2\xA0MB of 3.0\xC2\xA0MB", "Downloading", true, true},
      {10000, 10000, COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, "10.0\xC2\xA0kB of 10.0\xC2\xA0kB", "Done", false, true},
      {2500, 10000, COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, "2.5\xC2\xA0kB of 10.0\xC2\xA0kB", "Failed", false, false},
  };
  TDownloadsFrm frm(std::make_unique<TScriptedFileManager>());
  for (const auto& c : cases) frm.Add(Download(c.Received, c.Total, c.State));
  const auto entries = frm.Entries();
  // Has to stop the test on a mismatch, because the loop runs over the rows and indexes cases with
  // the same number; an extra row would read past the array.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].Progress, cases[i].Progress) << i;
    EXPECT_EQ(entries[i].Status, cases[i].Status) << i;
    EXPECT_EQ(entries[i].CanCancel, cases[i].CanCancel) << i;
    EXPECT_EQ(entries[i].CanOpenFolder, cases[i].CanOpenFolder) << i;
    EXPECT_EQ(entries[i].Name, "file.bin") << i;
    EXPECT_EQ(entries[i].Folder, "/home/u/Downloads") << i;
  }
}

TEST(DownloadListTest, ARowFollowsItsDownloadAndIsListedOnce) {
  TDownloadsFrm frm(std::make_unique<TScriptedFileManager>());
  auto d = Download(0, 2048, COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, "");
  frm.Add(d);
  // The same object again, so the row is recognised by the download and not by its name, which is
  // still empty.
  frm.Add(d);
  ASSERT_EQ(frm.Entries().size(), 1u);
  EXPECT_EQ(frm.Entries()[0].Name, "");  // the engine has not chosen the file yet
  EXPECT_FALSE(frm.Entries()[0].CanOpenFolder);
  d->Path = "/tmp/dl/report.pdf";
  d->Received = 1024;
  // Setting the fields tells the row nothing; the signal does. The new path is picked up on this
  // same signal, so name and folder appear with the first progress. 1024 of 2048 bytes is 1.024 of
  // 2.048 kB, written with one decimal.
  d->BytesReceivedChanged.emit();
  EXPECT_EQ(frm.Entries()[0].Name, "report.pdf");
  EXPECT_EQ(frm.Entries()[0].Folder, "/tmp/dl");
  EXPECT_EQ(frm.Entries()[0].Progress, "1.0\xC2\xA0kB of 2.0\xC2\xA0kB");
  d->Received = 2048;
  d->StateValue = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
  d->StateChanged.emit();
  EXPECT_EQ(frm.Entries()[0].Status, "Done");
}

TEST(DownloadListTest, CancelStopsARunningDownloadOnceAndTheRowSaysCancelled) {
  TDownloadsFrm frm(std::make_unique<TScriptedFileManager>());
  auto running = Download(100, 1000, COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS);
  auto done = Download(1000, 1000, COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
  frm.Add(running);
  frm.Add(done);
  // Rows are numbered from 0 in the order they were added, so 1 is the finished download.
  frm.CancelClick(1);
  EXPECT_EQ(done->Cancels, 0);  // nothing to stop
  frm.CancelClick(0);
  // The second click comes before the test reports any change of state, so the row has to remember
  // that cancelling was already asked; the state alone would let a second Cancel through.
  frm.CancelClick(0);
  EXPECT_EQ(running->Cancels, 1);
  EXPECT_FALSE(frm.Entries()[0].CanCancel);
  // A cancelled download ends in the same engine state as a failed one. The earlier click on the
  // row is what turns "Failed" into "Cancelled".
  running->StateValue = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
  running->StateChanged.emit();
  EXPECT_EQ(frm.Entries()[0].Status, "Cancelled");
  EXPECT_FALSE(frm.Entries()[0].CanOpenFolder);
  // An interruption nobody asked for is a failure.
  auto dropped = Download(100, 1000, COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS);
  frm.Add(dropped);
  dropped->StateValue = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
  dropped->StateChanged.emit();
  EXPECT_EQ(frm.Entries()[2].Status, "Failed");
}

TEST(DownloadListTest, OpenFolderShowsTheFileAndSaysWhenNothingCanShowIt) {
  auto files = std::make_unique<TScriptedFileManager>();
  // Taken before the move, which hands over ownership but leaves the object where it is. The
  // reference is good as long as the window keeps its file manager, so fm must not be used after
  // frm is gone.
  TScriptedFileManager& fm = *files;
  TDownloadsFrm frm(std::move(files));
  frm.Add(Download(5, 5, COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, "/srv/dl/a.txt"));
  frm.Add(Download(5, 10, COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, "/srv/dl/b.txt"));
  // One answer for each of the three clicks on row 0. A request from row 1 would find the queue
  // empty but would still be added to Asked, which is how the last check catches it.
  fm.Answers = {{TFileShown::InFileManager, ""},
                {TFileShown::Nothing, "No application is registered as handling this file"},
                {TFileShown::FolderOpened, ""}};
  frm.OpenFolderClick(0);
  EXPECT_EQ(frm.Message(), "");
  frm.OpenFolderClick(0);
  EXPECT_EQ(frm.Message(),
            "No file manager could show the folder (No application is registered as handling this file). "
            "The file is /srv/dl/a.txt.");
  // The next try that works clears it.
  frm.OpenFolderClick(0);
  EXPECT_EQ(frm.Message(), "");
  frm.OpenFolderClick(1);  // a failed download has no file to show
  EXPECT_EQ(fm.Asked, (std::vector<std::string>{"/srv/dl/a.txt", "/srv/dl/a.txt", "/srv/dl/a.txt"}));
}

TEST(DownloadListTest, TheProgramsListShowsItselfOnlyForADownloadNoWindowFollows) {
  TPlatformWindows platform;
  // The window is made on first need, so callers must expect null until a download or the command
  // brings it up.
  EXPECT_EQ(platform.Downloads(), nullptr);
  auto followed = Download(0, 10, COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS);
  // The flag decides whether the list comes to the screen. With false the download still gets its
  // row, in a window that exists but stays hidden.
  platform.ShowDownload(followed, false);
  ASSERT_NE(platform.Downloads(), nullptr);
  EXPECT_FALSE(platform.Downloads()->get_visible());
  EXPECT_EQ(platform.Downloads()->Entries().size(), 1u);
  platform.ShowDownload(Download(0, 10, COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS), true);
  EXPECT_TRUE(platform.Downloads()->get_visible());
  EXPECT_EQ(platform.Downloads()->Entries().size(), 2u);
  // Hiding keeps the window object, and ShowDownloads brings it back to the screen without a new
  // download.
  platform.Downloads()->set_visible(false);
  platform.ShowDownloads();
  EXPECT_TRUE(platform.Downloads()->get_visible());
}

TEST(DownloadListTest, ShownBeforeAnyDownloadItSaysSo) {
  TPlatformWindows platform;
  // The command makes the window too, with no download needed first.
  platform.ShowDownloads();
  ASSERT_NE(platform.Downloads(), nullptr);
  EXPECT_TRUE(platform.Downloads()->get_visible());
  EXPECT_TRUE(platform.Downloads()->Entries().empty());
}

using DownloadsMenuTest = WindowTest;

TEST_F(DownloadsMenuTest, DownloadsComesBeforeRecordAtTheMenusEndAndCtrlShiftYOpensIt) {
  MakeReadyWindow();
  std::vector<std::pair<std::string, std::string>> items;
  // A std::function and not auto, because the lambda calls itself through the captured name. Items
  // are visited depth first, so the pairs come out in the order the menu shows them.
  std::function<void(const Glib::RefPtr<Gio::MenuModel>&)> walk = [&](const Glib::RefPtr<Gio::MenuModel>& m) {
    for (int i = 0; i < m->get_n_items(); ++i) {
      auto label = m->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
      auto action = m->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
      // An item that merely links to a section may have no label; it is left out while its
      // contents are still walked. A submenu's own label is listed before its items, with an empty
      // action if it has none.
      if (label)
        items.emplace_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get(),
                           action ? Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get() : "");
      if (auto section = m->get_item_link(i, Gio::MenuModel::Link::SECTION)) walk(section);
      if (auto sub = m->get_item_link(i, Gio::MenuModel::Link::SUBMENU)) walk(sub);
    }
  };
  walk(Window->PopupMenu1->get_menu_model());
  // Guards the unsigned subtractions below: with two items, size() - 3 would wrap round to a huge
  // index.
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[items.size() - 3], (std::pair<std::string, std::string>{"Content blocking...", "win.Contentblocking1"}));
  EXPECT_EQ(items[items.size() - 2], (std::pair<std::string, std::string>{"Downloads...", "win.Downloads1"}));
  // The record's command came after it, at the very end.
  EXPECT_EQ(items.back(), (std::pair<std::string, std::string>{"Record...", "win.Record1"}));

  Window->ClickMenuItem("Downloads1");
  EXPECT_EQ(Browser.Calls, std::vector<std::string>{"OpenDownloadsWindow"});
  // Without this the call from the menu click would be counted with those from the keys.
  Browser.ClearCalls();
  using Mod = Gdk::ModifierType;
  // The key value may arrive in either case, so both are tried. Control without Shift must be left
  // unhandled, and the final list of two calls shows it opened nothing.
  for (guint key : {GDK_KEY_Y, GDK_KEY_y}) {
    EXPECT_TRUE(Window->HandleShortcut(key, Mod::CONTROL_MASK | Mod::SHIFT_MASK));
    EXPECT_FALSE(Window->HandleShortcut(key, Mod::CONTROL_MASK));
  }
  EXPECT_EQ(Browser.Calls, (std::vector<std::string>{"OpenDownloadsWindow", "OpenDownloadsWindow"}));
}

}  // namespace
