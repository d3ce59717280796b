// Times the text file save and the HTML load path (read, decode, normalise
// lines) on 100 MB of text, against copying a file of the same size in the
// same folder, all in one run. Usage: output_text_bench [folder] [megabytes]
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <glib.h>
#include <unistd.h>

#include "common/text_file.h"

namespace {

double MedianSeconds(int aRuns, const std::function<void()>& aWork) {
  std::vector<double> times;
  for (int i = 0; i < aRuns; ++i) {
    auto start = std::chrono::steady_clock::now();
    aWork();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Lines of mixed length and line ends, mostly ASCII with some Latin-1 letters,
// as a page's markup would be.
std::string MakeText(std::size_t aBytes) {
  const char* endings[] = {"\n", "\r\n", "\r"};
  std::string text;
  text.reserve(aBytes + 200);
  for (std::size_t line = 0; text.size() < aBytes; ++line) {
    text += "<p class=\"row\">Line ";
    text += std::to_string(line);
    text += " caf\u00e9 na\u00efve ";
    text.append(line % 97, 'x');
    text += "</p>";
    text += endings[line % 3];
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::string folder = argc > 1 ? argv[1] : g_get_tmp_dir();
  std::size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 100;
  std::filesystem::path dir = std::filesystem::path(folder) / ("quillet-text-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string text = MakeText(megabytes * 1000 * 1000);
  const std::string saved = (dir / "saved.txt").string();
  const std::string copy = (dir / "copy.txt").string();

  TextFile::Save(saved, text);  // also warms the page cache for the copy
  const auto size = std::filesystem::file_size(saved);
  const int runs = 5;
  double copySeconds = MedianSeconds(runs, [&] {
    std::filesystem::copy_file(saved, copy, std::filesystem::copy_options::overwrite_existing);
  });
  // A copy through a buffer of the program's own, for comparison.
  double bufferedCopySeconds = MedianSeconds(runs, [&] {
    FILE* in = std::fopen(saved.c_str(), "rb");
    FILE* out = std::fopen(copy.c_str(), "wb");
    std::vector<char> buffer(1 << 20);
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in)) std::fwrite(buffer.data(), 1, n, out);
    std::fclose(in);
    std::fclose(out);
  });
  double saveSeconds = MedianSeconds(runs, [&] { TextFile::Save(saved, text); });
  std::size_t loaded = 0;
  double loadSeconds = MedianSeconds(runs, [&] { loaded = TextFile::Load(saved).size(); });

  std::printf("locale charset: %s\n", TextFile::LocaleCodePage().Charset.c_str());
  std::printf("text: %zu bytes, file: %ju bytes, loaded text: %zu bytes (median of %d runs)\n", text.size(),
              static_cast<std::uintmax_t>(size), loaded, runs);
  std::printf("copy of the file     %.3f s  (std::filesystem::copy_file, as cp does)\n", copySeconds);
  std::printf("buffered copy        %.3f s  (read/write through 1 MB)\n", bufferedCopySeconds);
  std::printf("SaveAsTextFile write %.3f s  (%.2f x copy)\n", saveSeconds, saveSeconds / copySeconds);
  std::printf("HTML load path       %.3f s  (%.2f x copy)\n", loadSeconds, loadSeconds / copySeconds);
  std::filesystem::remove_all(dir);
  return 0;
}
