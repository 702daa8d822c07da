/*
 * Decides which user a program under test runs as, builds the command line for that, and makes and
 * removes scratch folders. Command lines and ownership changes both ask ThePlainUser, so a path is
 * given to the same ids the program will run with.
 */
#include "tests/support/plain_user.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

PlainUser ThePlainUser() {
  PlainUser u;
  u.Uid = static_cast<int>(getuid());
  u.Gid = static_cast<int>(getgid());
  // Without an account called "nobody" ViaSetpriv stays false, and commands then run unchanged.
  if (geteuid() == 0) {
    if (passwd* pw = getpwnam("nobody")) {
      u.ViaSetpriv = true;
      u.Uid = static_cast<int>(pw->pw_uid);
      u.Gid = static_cast<int>(pw->pw_gid);
    }
  }
  return u;
}

std::vector<std::string> AsPlainUser(const std::vector<std::string>& command) {
  PlainUser u = ThePlainUser();
  if (!u.ViaSetpriv) return command;
  std::vector<std::string> line = {"setpriv", "--reuid=" + std::to_string(u.Uid), "--regid=" + std::to_string(u.Gid),
                                   "--clear-groups", "--"};
  line.insert(line.end(), command.begin(), command.end());
  return line;
}

bool GiveToPlainUser(const std::string& path) {
  PlainUser u = ThePlainUser();
  return !u.ViaSetpriv || lchown(path.c_str(), static_cast<uid_t>(u.Uid), static_cast<gid_t>(u.Gid)) == 0;
}

std::string PublicTempFolder(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "XXXXXX";
  if (!mkdtemp(tmpl.data())) return "";
  // mkdtemp creates the folder with mode 0700, which would keep the plain user out.
  chmod(tmpl.c_str(), 0755);
  return tmpl;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) return;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The walk yields a directory before descending into it, so its mode is widened in time.
    // Symlinks are passed over because the change would land on their target.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}
