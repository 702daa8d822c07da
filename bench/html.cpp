/*
 * Exports the static site with archive-dump through the shell, times it, measures the files
 * written and returns the figures as Markdown. The site is removed before the export and again
 * after measuring, while a failed export returns early and leaves its folder in place.
 */
#include "bench/html.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bench/workload.h"

namespace fs = std::filesystem;

std::string HtmlFigures(const std::string& guideDir, size_t n, const std::string& bin) {
  std::string head = "\n### Static site: archive-dump html on the " + std::to_string(n) + "-entry guide\n\n";
  std::string site = guideDir + "/site";
  std::error_code ec;
  // Files left from an earlier export would be counted as this one's.
  fs::remove_all(site, ec);
  std::string cmd = "'" + bin + "/archive-dump' -g '" + guideDir + "' html '" + site + "' > '" + guideDir +
                    "/html.out' 2> '" + guideDir + "/html.err' < /dev/null";
  int64_t t0 = NowNs();
  int status = std::system(cmd.c_str());
  double seconds = static_cast<double>(NowNs() - t0) / 1e9;
  // The exit code means something only when the shell ended normally, so WIFEXITED is tested
  // first; -1 means that system itself failed.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return head + "The export failed (see " + guideDir + "/html.err).\n\n";
  int64_t files = 0, bytes = 0;
  // With ec, a site folder that cannot be opened gives an empty walk, and so zero files, instead
  // of an exception.
  for (const auto& e : fs::recursive_directory_iterator(site, ec))
    if (e.is_regular_file()) {
      files++;
      bytes += static_cast<int64_t>(e.file_size());
    }
  int64_t index = FileBytes(site + "/search-index.js");
  char row[256];
  std::snprintf(row, sizeof row, "| %zu | %.2f s | %lld | %.1f MB | %.1f MB |\n", n, seconds, static_cast<long long>(files),
                static_cast<double>(bytes) / 1e6, static_cast<double>(index) / 1e6);
  fs::remove_all(site, ec);
  return head + "| entries | wall | files | size | of it search-index.js |\n|---|---|---|---|---|\n" + row + "\n";
}
