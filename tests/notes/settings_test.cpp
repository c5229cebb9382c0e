/*
 * Tests the JSON configuration store and its error texts. config_file_path creates the folder on
 * first use. read_config and load_config parse the same file, but read_config logs each step to
 * stderr and blanks notes_dir, while load_config stays silent and keeps it. write_config,
 * save_notes_dir and unbind_device each rewrite the whole file in a two-space indented form,
 * writing null for an absent field. A failed write must leave the old file and the folder's single
 * entry as they were.
 */
#include "notes/settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill::test_support {
namespace {

namespace fs = std::filesystem;

// The exact indented form that a rewrite produces, so later byte comparisons hold after a round
// trip; the non-ASCII folder checks that UTF-8 paths survive both reading and writing.
const std::string kStored = "{\n  \"pairing_code\": \"AB12CD\",\n  \"notes_dir\": \"/home/u/笔记\"\n}";

using SettingsTest = AppFilesTest;

TEST_F(SettingsTest, ConfigFilePathCreatesTheFolderUnderXdgConfigHome) {
  // The folder must not exist beforehand, so the later is_directory check proves that
  // config_file_path created it.
  ASSERT_FALSE(fs::exists(config_dir()));
  auto path = config_file_path(*app);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, config_dir() / "config.json");
  EXPECT_TRUE(fs::is_directory(config_dir()));
}

TEST_F(SettingsTest, PathFailuresCarryTheirCause) {
  TestAppHandle broken;
  // Resolving the folder fails here, and all three entry points pass the cause through after the
  // same prefix rather than adding wording of their own.
  broken.fail_config_dir("no home folder");
  EXPECT_EQ(config_file_path(broken).error(), "获取应用配置目录失败: no home folder");
  EXPECT_EQ(read_config(broken).error(), "获取应用配置目录失败: no home folder");
  EXPECT_EQ(unbind_device(broken).error(), "获取应用配置目录失败: no home folder");

  // With a plain file in the way, resolution succeeds but creating the folder fails, and the size
  // check requires the system's reason to follow the prefix.
  write_file(temp().path() / "config", "a file where the folder's parent should be");
  auto path = config_file_path(*app);
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().starts_with("创建配置目录失败: ")) << path.error();
  EXPECT_GT(path.error().size(), std::string("创建配置目录失败: ").size());
}

// A missing file is a success holding an empty optional, not an error; the folder is still created
// but no file is written.
TEST_F(SettingsTest, ReadConfigWithoutAFileAnswersNothingAndSaysSo) {
  StderrCapture err;
  auto settings = read_config(*app);
  std::string lines = err.finish();
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_FALSE(*settings);
  EXPECT_EQ(lines, "read_config: config_path = " + config_file().string() +
                       "\nread_config: config file does not exist\n");
  EXPECT_TRUE(fs::is_directory(config_dir()));
  EXPECT_FALSE(fs::exists(config_file()));
  EXPECT_FALSE(*load_config(*app));
}

TEST_F(SettingsTest, ReadConfigHidesTheFolderAndLoadConfigDoesNot) {
  store_config(kStored);
  StderrCapture err;
  auto settings = read_config(*app);
  std::string lines = err.finish();
  ASSERT_TRUE(settings) << settings.error();
  // read_config answers notes_dir as nullopt even though the file holds a folder, and the byte
  // check below shows it does not rewrite the file to drop it.
  EXPECT_EQ(**settings, (AppConfig{"AB12CD", std::nullopt}));
  EXPECT_EQ(lines,
            "read_config: config_path = " + config_file().string() +
                "\nread_config: config file exists, reading...\nread_config: config content = " + kStored +
                "\nread_config: pairing_code = Some(\"AB12CD\")\n"
                "read_config: notes_dir = None (cleared on startup)\n");
  EXPECT_EQ(read_file(config_file()), kStored);

  // The same file read by load_config gives the stored folder and nothing on stderr.
  StderrCapture silent;
  auto loaded = load_config(*app);
  EXPECT_EQ(silent.finish(), "");
  EXPECT_EQ(**loaded, (AppConfig{"AB12CD", "/home/u/笔记"}));
}

TEST_F(SettingsTest, UnreadableFilesFailWithTheRightText) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* prefix;
  };
  // Each case must fail in both readers with one identical message and leave the stored bytes
  // alone; invalid UTF-8 fails while reading, while an empty file, a leading byte-order mark and a
  // repeated key fail while parsing.
  const Case cases[] = {
      {"empty", "", "解析配置文件失败: "},
      {"byte-order mark", "\xEF\xBB\xBF{}", "解析配置文件失败: "},
      {"not UTF-8", "{\"notes_dir\":\"\xC3\x28\"}", "读取配置文件失败: "},
      {"repeated field", R"({"notes_dir":null,"notes_dir":null})", "解析配置文件失败: duplicate field"},
  };
  for (const Case& c : cases) {
    store_config(c.bytes);
    StderrCapture quiet;
    auto read = read_config(*app);
    auto loaded = load_config(*app);
    ASSERT_FALSE(read) << c.name;
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_TRUE(read.error().starts_with(c.prefix)) << c.name << ": " << read.error();
    EXPECT_EQ(loaded.error(), read.error()) << c.name;
    EXPECT_EQ(read_file(config_file()), c.bytes) << c.name;
  }
}

// A folder at the file's path passes the existence check, so reading fails rather than reporting
// "no file", and writing fails with the write prefix.
TEST_F(SettingsTest, AFolderNamedConfigJsonExistsButCannotBeRead) {
  fs::create_directories(config_file());
  StderrCapture quiet;
  auto read = read_config(*app);
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().starts_with("读取配置文件失败: ")) << read.error();
  EXPECT_TRUE(write_config(*app, {}).error().starts_with("写入配置文件失败: "));
  EXPECT_TRUE(fs::is_directory(config_file()));
}

TEST_F(SettingsTest, WriteConfigReplacesTheWholeFileInTheIndentedForm) {
  // The old content is far longer than the new, so the exact match shows no old bytes remain, and
  // the single folder entry shows no leftover side file.
  store_config(std::string(5000, ' ') + "{}");
  ASSERT_TRUE(write_config(*app, {"X1Y2Z3", std::nullopt}));
  EXPECT_EQ(read_file(config_file()), "{\n  \"pairing_code\": \"X1Y2Z3\",\n  \"notes_dir\": null\n}");
  EXPECT_EQ(folder_entries(config_dir()), std::vector<std::string>{"config.json"});
}

TEST_F(SettingsTest, SaveNotesDirKeepsTheCodeAndTheBlanksOfTheFolder) {
  store_config(kStored);
  StderrCapture quiet;
  // Leading and trailing blanks of the folder are stored verbatim, with the tab written as a JSON
  // escape, and the pairing code already in the file is carried over.
  ASSERT_TRUE(save_notes_dir(*app, "  /新的 目录\t"));
  EXPECT_EQ(read_file(config_file()),
            "{\n  \"pairing_code\": \"AB12CD\",\n  \"notes_dir\": \"  /新的 目录\\t\"\n}");
}

TEST_F(SettingsTest, SaveNotesDirWithoutAFileWritesANullCode) {
  StderrCapture quiet;
  ASSERT_TRUE(save_notes_dir(*app, "/notes"));
  EXPECT_EQ(read_file(config_file()), "{\n  \"pairing_code\": null,\n  \"notes_dir\": \"/notes\"\n}");
}

TEST_F(SettingsTest, SaveNotesDirRefusesABlankFolderSilently) {
  store_config(kStored);
  // Blank by Unicode rules too: the ideographic space, no-break space, line separator, vertical
  // tab and form feed are all refused with no stderr output and the file unchanged.
  for (const char* blank : {"", " ", "\t\n\r", "\u3000\u00a0\u2028", "\x0b\x0c"}) {
    StderrCapture err;
    auto saved = save_notes_dir(*app, blank);
    EXPECT_EQ(err.finish(), "");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "目录路径不能为空");
  }
  EXPECT_EQ(read_file(config_file()), kStored);
}

TEST_F(SettingsTest, SaveNotesDirFailsWithReadConfigsTextAndLeavesTheFile) {
  // Valid JSON that is not an object fails parsing; save_notes_dir returns read_config's error and
  // does not overwrite the file.
  store_config("[1, 2]");
  StderrCapture quiet;
  auto saved = save_notes_dir(*app, "/notes");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("解析配置文件失败: ")) << saved.error();
  EXPECT_EQ(read_file(config_file()), "[1, 2]");
}

TEST_F(SettingsTest, UnbindDeviceClearsTheCodeAndKeepsTheFolder) {
  store_config(kStored);
  StderrCapture err;
  ASSERT_TRUE(unbind_device(*app));
  std::string lines = err.finish();
  EXPECT_EQ(read_file(config_file()), "{\n  \"pairing_code\": null,\n  \"notes_dir\": \"/home/u/笔记\"\n}");
  std::string path = config_file().string();
  // read_config's lines report notes_dir as None, yet the rewritten file keeps the stored folder,
  // so unbind_device does not take the folder from read_config's blanked answer.
  EXPECT_EQ(lines,
            "unbind_device: config_path = " + path + "\nread_config: config_path = " + path +
                "\nread_config: config file exists, reading...\nread_config: config content = " + kStored +
                "\nread_config: pairing_code = Some(\"AB12CD\")\n"
                "read_config: notes_dir = None (cleared on startup)\n"
                "unbind_device: 清空配对码，保留 notes_dir = Some(\"/home/u/笔记\")\n"
                "unbind_device: config cleared successfully\n");
  StderrCapture quiet;
  // Afterwards read_config gives a default AppConfig: the code is now null and notes_dir is always
  // blanked.
  EXPECT_EQ(**read_config(*app), AppConfig{});
}

TEST_F(SettingsTest, UnbindDeviceWithoutAFileWritesTwoNulls) {
  StderrCapture err;
  ASSERT_TRUE(unbind_device(*app));
  EXPECT_NE(err.finish().find("保留 notes_dir = None\n"), std::string::npos);
  EXPECT_EQ(read_file(config_file()), "{\n  \"pairing_code\": null,\n  \"notes_dir\": null\n}");
}

TEST_F(SettingsTest, UnbindDeviceWriteFailureHasItsOwnWordingAndLeavesTheFile) {
  store_config(kStored);
  StderrCapture err;
  Result<void> unbound;
  {
    // Inside the FileSizeLimit scope the write fails; unbind_device uses its own prefix, unlike
    // write_config, logs the failure without the success line, and leaves the old file with no
    // extra entry in the folder.
    FileSizeLimit disk_full(16);
    unbound = unbind_device(*app);
  }
  std::string lines = err.finish();
  ASSERT_FALSE(unbound);
  EXPECT_EQ(unbound.error(), "写入配置失败: File too large");
  EXPECT_NE(lines.find("unbind_device: write failed: File too large\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("config cleared successfully"), std::string::npos);
  EXPECT_EQ(read_file(config_file()), kStored);
  EXPECT_EQ(folder_entries(config_dir()), std::vector<std::string>{"config.json"});
}

TEST_F(SettingsTest, WriteConfigFailureLeavesTheOldFileWhole) {
  store_config(kStored);
  Result<void> written;
  {
    FileSizeLimit disk_full(16);
    written = write_config(*app, {"X1Y2Z3", "/somewhere/else"});
  }
  EXPECT_EQ(written.error(), "写入配置文件失败: File too large");
  EXPECT_EQ(read_file(config_file()), kStored);
  EXPECT_EQ(folder_entries(config_dir()), std::vector<std::string>{"config.json"});
}

TEST_F(SettingsTest, PairingAndUnpairingLeaveTheFolderInPlace) {
  StderrCapture quiet;
  ASSERT_TRUE(save_notes_dir(*app, "/notes"));
  // The code is written together with the loaded folder, so unbinding afterwards must clear only
  // the code.
  ASSERT_TRUE(write_config(*app, {"AB12CD", (*load_config(*app))->notes_dir}));
  ASSERT_TRUE(unbind_device(*app));
  EXPECT_EQ(**load_config(*app), (AppConfig{std::nullopt, "/notes"}));
}

}  // namespace
}  // namespace memoquill::test_support
