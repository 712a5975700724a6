#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace gridwain {

// Whether `path` names a directory, following links.
bool isDirectory(const std::string& path);

// Whether `path` itself is a symbolic link.
bool isSymbolicLink(const std::string& path);

// What a path leads to, following links: one file however it is reached.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& id) const {
    return static_cast<std::size_t>(id.device) * 1000003u ^ static_cast<std::size_t>(id.inode);
  }
};

// The kind of file a path leads to, following links; absent when it leads nowhere.
struct FileStatus {
  FileIdentity identity;
  bool regular;    // a regular file
  bool directory;  // a directory
};
std::optional<FileStatus> fileStatus(const std::string& path);

}  // namespace gridwain
