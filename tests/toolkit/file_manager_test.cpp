// Open folder against a file manager of the test's own on a private D-Bus
// (a dbus-daemon started for the test, and ended with it): the file shown through
// org.freedesktop.FileManager1.ShowItems, the folder opened with the default
// handler when no file manager answers, and the caller told when neither can.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <gio/gio.h>
#include <giomm/file.h>

#include "tests/support/engine_fixture.h"
#include "toolkit/file_manager.h"

namespace {

constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startupId" direction="in"/></method>
  </interface></node>)";

// The file manager on the test's bus: records the items it was asked to
// show, and answers, fails or holds each call as the test says.
class TFakeFileManager {
 public:
  enum class TAnswer { Reply, Fail, Hold };
  explicit TFakeFileManager(const std::string& aAddress) {
    GError* error = nullptr;
    FBus = g_dbus_connection_new_for_address_sync(
        aAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!FBus) ADD_FAILURE() << error->message;
    g_clear_error(&error);
    FInfo = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&TFakeFileManager::OnCall, nullptr, nullptr, {}};
    FObject = g_dbus_connection_register_object(FBus, "/org/freedesktop/FileManager1", FInfo->interfaces[0],
                                                &vtable, this, nullptr, nullptr);
    // DBUS_NAME_FLAG_DO_NOT_QUEUE; 1 is the primary owner.
    GVariant* reply = g_dbus_connection_call_sync(FBus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    guint32 result = 0;
    if (reply) g_variant_get(reply, "(u)", &result), g_variant_unref(reply);
    EXPECT_EQ(result, 1u) << (error ? error->message : "");
    g_clear_error(&error);
  }
  ~TFakeFileManager() {
    if (FHeld) g_dbus_method_invocation_return_value(FHeld, nullptr);
    g_dbus_connection_unregister_object(FBus, FObject);
    g_dbus_node_info_unref(FInfo);
    g_dbus_connection_close_sync(FBus, nullptr, nullptr);
    g_object_unref(FBus);
  }
  TFakeFileManager(const TFakeFileManager&) = delete;
  TFakeFileManager& operator=(const TFakeFileManager&) = delete;

  TAnswer Answer = TAnswer::Reply;
  std::vector<std::string> Shown;
  int Calls = 0;
  GDBusMethodInvocation* FHeld = nullptr;

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* aMethod,
                     GVariant* aParameters, GDBusMethodInvocation* aInvocation, gpointer aSelf) {
    auto* self = static_cast<TFakeFileManager*>(aSelf);
    ++self->Calls;
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(aParameters, "(as&s)", &uris, &startup);
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) self->Shown.push_back(uri);
    g_variant_iter_free(uris);
    switch (self->Answer) {
      case TAnswer::Reply: g_dbus_method_invocation_return_value(aInvocation, nullptr); break;
      case TAnswer::Fail:
        g_dbus_method_invocation_return_dbus_error(aInvocation, "org.freedesktop.DBus.Error.Failed", "refused");
        break;
      case TAnswer::Hold: self->FHeld = aInvocation; break;
    }
  }
  GDBusConnection* FBus = nullptr;
  GDBusNodeInfo* FInfo = nullptr;
  guint FObject = 0;
};

class FileManagerTest : public ::testing::Test {
 protected:
  // The daemon's output is a pipe of the test's own, never the test's
  // stdout: nothing outlives the test holding what ctest waits on.
  void SetUp() override {
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address", nullptr};
    GError* error = nullptr;
    gint out = -1;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL |
                                                                  G_SPAWN_DO_NOT_REAP_CHILD),
                                         nullptr, nullptr, &FDaemon, nullptr, &out, nullptr, &error))
        << error->message;
    FDaemonOutput = fdopen(out, "r");
    ASSERT_NE(FDaemonOutput, nullptr);
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, FDaemonOutput), nullptr) << "dbus-daemon printed no address";
    FAddress = line;
    while (!FAddress.empty() && (FAddress.back() == '\n' || FAddress.back() == '\r')) FAddress.pop_back();
    ASSERT_FALSE(FAddress.empty());
    // The session bus of this process is the test's own.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", FAddress.c_str(), TRUE);
    FClient = Gio::DBus::Connection::create_for_address_sync(
        FAddress, Gio::DBus::ConnectionFlags::AUTHENTICATION_CLIENT | Gio::DBus::ConnectionFlags::MESSAGE_BUS_CONNECTION);
  }
  void TearDown() override {
    if (FClient) FClient->close_sync();
    FClient.reset();
    if (FDaemon > 0) {
      kill(FDaemon, SIGTERM);
      waitpid(FDaemon, nullptr, 0);
      g_spawn_close_pid(FDaemon);
    }
    if (FDaemonOutput) fclose(FDaemonOutput);
  }
  // The opener of the default handler, scripted: records the folder.
  TFileManager::TOpenFolder Opener(bool aWorks) {
    return [this, aWorks](const std::string& aUri, std::string& aError) {
      FOpened.push_back(aUri);
      if (!aWorks) aError = "no handler for folders";
      return aWorks;
    };
  }
  // Shows aPath and waits for the answer.
  std::optional<std::pair<TFileShown, std::string>> Show(TFileManager& aFiles, const std::string& aPath) {
    std::optional<std::pair<TFileShown, std::string>> outcome;
    aFiles.ShowItem(aPath, [&](TFileShown aHow, const std::string& aError) { outcome.emplace(aHow, aError); });
    EXPECT_TRUE(WaitUntil([&] { return outcome.has_value(); }, 20.0));
    return outcome;
  }

  GPid FDaemon = 0;
  FILE* FDaemonOutput = nullptr;
  std::string FAddress;
  Glib::RefPtr<Gio::DBus::Connection> FClient;
  std::vector<std::string> FOpened;
};

TEST_F(FileManagerTest, TheDesktopsFileManagerShowsTheFileOnTheSessionBus) {
  TFakeFileManager fake(FAddress);
  // No bus given: the session bus, which is the test's own here.
  TFileManager files({}, Opener(true));
  const auto outcome = Show(files, "/tmp/dl/a file.bin");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->first, TFileShown::InFileManager);
  EXPECT_EQ(fake.Shown, std::vector<std::string>{"file:///tmp/dl/a%20file.bin"});
  EXPECT_TRUE(FOpened.empty());
}

TEST_F(FileManagerTest, WithoutAFileManagerOrWhenItRefusesTheFolderIsOpenedOrTheCallerTold) {
  struct Case {
    bool FileManager;  // one on the bus, refusing
    bool OpenerWorks;
    TFileShown Expected;
    const char* Error;
  };
  for (const Case c : {Case{false, true, TFileShown::FolderOpened, ""},
                       Case{false, false, TFileShown::Nothing, "no handler for folders"},
                       Case{true, true, TFileShown::FolderOpened, ""}}) {
    SCOPED_TRACE(std::to_string(c.FileManager) + std::to_string(c.OpenerWorks));
    FOpened.clear();
    std::unique_ptr<TFakeFileManager> fake;
    if (c.FileManager) {
      fake = std::make_unique<TFakeFileManager>(FAddress);
      fake->Answer = TFakeFileManager::TAnswer::Fail;
    }
    TFileManager files(FClient, Opener(c.OpenerWorks));
    const auto outcome = Show(files, "/srv/downloads/report.pdf");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->first, c.Expected);
    EXPECT_EQ(outcome->second, c.Error);
    EXPECT_EQ(FOpened, std::vector<std::string>{"file:///srv/downloads"});
    if (fake) {
      EXPECT_EQ(fake->Calls, 1);
    }
  }
}

TEST_F(FileManagerTest, AnAnswerThatComesAfterTheCallerWentReachesNothing) {
  TFakeFileManager fake(FAddress);
  fake.Answer = TFakeFileManager::TAnswer::Hold;
  bool called = false;
  {
    TFileManager files(FClient, Opener(true));
    files.ShowItem("/tmp/x.bin", [&](TFileShown, const std::string&) { called = true; });
    ASSERT_TRUE(WaitUntil([&] { return fake.FHeld != nullptr; }, 20.0));
  }
  g_dbus_method_invocation_return_value(fake.FHeld, nullptr);
  fake.FHeld = nullptr;
  // A call of the client's own, answered after the held one, proves the
  // held answer has arrived (the bus keeps the order of one sender's replies).
  fake.Answer = TFakeFileManager::TAnswer::Reply;
  TFileManager later(FClient, Opener(true));
  const auto outcome = Show(later, "/tmp/y.bin");
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(called);
  EXPECT_TRUE(FOpened.empty());
}

}  // namespace
