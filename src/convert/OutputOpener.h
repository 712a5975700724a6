#pragma once

#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/FailureContext.h"
#include "base/FileSystem.h"
#include "csv/OutputSink.h"
#include "gridwain/gridwain.h"

namespace gridwain {

// What one run must not write over (its inputs) and what it has written, by file identity,
// so that however a path is spelt no output replaces an input or another input's output.
// The converters of a directory walk consult it from several threads.
class OutputLedger {
 public:
  void addInput(const std::string& path);
  bool isInput(const FileIdentity& file) const;
  // The input whose output `file` is, when another input than `writer` wrote it.
  std::optional<std::string> writtenByOther(const FileIdentity& file,
                                            const std::string& writer) const;
  void recordWritten(const FileIdentity& file, const std::string& writer);
  // A directory an input wrote into: a conversion ahead of its turn that made it and is
  // dropped leaves it.
  void keepDirectory(const FileIdentity& directory);
  bool keepsDirectory(const FileIdentity& directory) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<FileIdentity, FileIdentityHash> keptDirectories_;
  std::unordered_set<FileIdentity, FileIdentityHash> inputs_;
  std::unordered_map<FileIdentity, std::string, FileIdentityHash> written_;
};

// The files of the sheets of one all-sheets conversion, directly inside the output
// directory: the sheet name with path separators turned into underscores, shortened at a
// character boundary to fit the file system's name limit, then " (2)", " (3)", ... when an
// earlier sheet of the same conversion already took the name, or when it is the name of
// another sheet of the workbook as it stands, then ".csv". The ".csv" always appended keeps
// "." and ".." inside the directory.
class SheetFileNames {
 public:
  explicit SheetFileNames(std::string directory);
  // Keeps the file name that each of `sheetNames` is as it stands for the first sheet of
  // that name: no other sheet's file takes it.
  void reserve(const std::vector<std::string>& sheetNames);
  // The name of the next sheet's file inside the directory; never one handed out before.
  std::string claim(const std::string& sheetName);
  // The path of a file of the directory, as messages show it.
  std::string shown(const std::string& name) const { return directory_ + name; }

 private:
  std::string directory_;
  std::unordered_set<std::string> taken_;            // file names handed out
  std::unordered_set<std::string> reserved_;         // sheet names as they stand, as files
  std::unordered_map<std::string, int> nextNumber_;  // per file name, the next number to try
};

// One file output being written: a sink over a temporary file beside the file's name,
// renamed into place by commit() and removed when dropped before; or, for a character
// device such as /dev/null or a FIFO, over it in place.
class OutputFile {
 public:
  // `heldForTurn`: kept once written, until its turn (see PendingFile).
  OutputFile(FileDescriptor ownedDirectory, int directory, const std::string& name,
             const std::string& shown, const std::string& encoding, bool inPlace, bool heldForTurn);
  OutputSink& sink() { return *sink_; }
  const std::string& shown() const { return shown_; }
  int directory() const { return directory_; }
  const std::string& name() const { return name_; }
  // Closes the sink and puts the file in place; returns the file now there (absent for a
  // device or FIFO, which many inputs may share).
  std::optional<FileIdentity> commit();

 private:
  FileDescriptor ownedDirectory_;  // the directory, when this output opened it itself
  int directory_;
  std::string name_;
  std::string shown_;
  std::optional<PendingFile> pending_;  // absent when written in place
  std::unique_ptr<OutputSink> sink_;
};

// What a conversion's file output must not replace: a link, a directory, its own input,
// an input of the run, another input's output. Checked when the file is opened and,
// for an output kept ahead of its turn, again when it is put in place.
class TargetRules {
 public:
  TargetRules(const std::optional<std::string>& input, std::string writer,
              std::shared_ptr<OutputLedger> ledger);
  // Refuses what must not be replaced; returns whether `name` is written in place.
  bool check(int directory, const std::string& name, const std::string& shown) const;
  // Records the file put in place (absent for a device or FIFO).
  void recordWritten(const std::optional<FileIdentity>& file) const;
  const std::shared_ptr<OutputLedger>& ledger() const { return ledger_; }

 private:
  std::optional<FileIdentity> input_;
  std::string inputName_;
  std::string writer_;
  std::shared_ptr<OutputLedger> ledger_;
};

// The file outputs of one conversion run ahead of its turn (see ConverterOptions::staging):
// complete but under their temporary names, until putInPlace(); dropped, it removes them and
// the directories it created. Filled from one thread, then handed to another.
class OutputStaging {
 public:
  OutputStaging() = default;
  OutputStaging(const OutputStaging&) = delete;
  OutputStaging& operator=(const OutputStaging&) = delete;
  ~OutputStaging();

  void keep(std::unique_ptr<OutputFile> file, const TargetRules& rules);
  void recordCreated(PendingDirectory directory) { created_.push_back(std::move(directory)); }
  // A directory the conversion writes into, and the run's ledger, which putInPlace tells.
  void recordOpened(const FileIdentity& directory, std::shared_ptr<OutputLedger> ledger);
  // Whether the checks made when each output was opened still pass, now that the outputs
  // before it in the run are in place.
  bool stillAllowed() const;
  void putInPlace();

 private:
  struct Kept {
    std::unique_ptr<OutputFile> file;
    TargetRules rules;
  };
  std::vector<Kept> kept_;
  std::vector<PendingDirectory> created_;
  std::vector<FileIdentity> opened_;
  std::shared_ptr<OutputLedger> ledger_;
};

// The directories a conversion made for its output, outermost first: a failure or a
// signal removes those still empty, unless kept once the conversion has ended well.
class MadeDirectories {
 public:
  MadeDirectories() = default;
  explicit MadeDirectories(std::vector<PendingDirectory> made) : made_(std::move(made)) {}
  MadeDirectories(MadeDirectories&&) = default;
  MadeDirectories& operator=(MadeDirectories&&) = delete;
  ~MadeDirectories();
  void keep() noexcept;

 private:
  std::vector<PendingDirectory> made_;
};

// The open output directory of an all-sheets conversion and the names its files take.
struct OutputDirectory {
  FileDescriptor descriptor;
  SheetFileNames names;
  MadeDirectories made;
};

// Every rule about where output may be written. An output file is never written through a
// link, never opened blocking (a FIFO that no process reads is refused; a FIFO read, or a
// character device such as /dev/null, is written in place), never replaces
// an input of the run or a file another input of the run wrote, and appears only complete.
// The directory of an all-sheets conversion is opened once and its files created through
// it, so that it cannot be swapped for another (or for a link) between sheets.
class OutputOpener {
 public:
  // `input`: the workbook's path, absent for a stream; `writer`: the input as messages name it.
  OutputOpener(const ConverterOptions& options, const std::optional<std::string>& input,
               std::string writer);

  // Creates the directory when missing; a regular file in its place is
  // OutFileAlreadyExistsException.
  OutputDirectory openDirectory(const std::string& path) const;
  // Runs `write` over a sink for a caller's stream, which stays open.
  template <class Write>
  void writeStream(std::ostream* stream, Write&& write) const {
    if (!stream) throw OutputError("the output stream is null");
    OutputSink sink(*stream, streamEncoding_);
    write(sink);
    sink.close();
  }

  // Runs `write` over a sink for the file `path` and puts the file in place; when `write`
  // fails, nothing is written and the failure says so.
  template <class Write>
  void writeFile(const std::string& path, Write&& write) const {
    writeWhole(openFile(path), std::forward<Write>(write));
  }
  // The same for the file of the sheet `sheetName` in `directory`.
  template <class Write>
  void writeSheetFile(OutputDirectory& directory, const std::string& sheetName,
                      Write&& write) const {
    writeWhole(openSheetFile(directory, sheetName), std::forward<Write>(write));
  }

 private:
  std::unique_ptr<OutputFile> openFile(const std::string& path) const;
  std::unique_ptr<OutputFile> openSheetFile(OutputDirectory& directory,
                                            const std::string& sheetName) const;
  template <class Write>
  void writeWhole(std::unique_ptr<OutputFile> file, Write&& write) const {
    withContext({.unwritten = file->shown()}, [&] {
      write(file->sink());
      finish(std::move(file));
    });
  }
  // Creates a missing output directory (only its last level when staging).
  MadeDirectories createDirectory(const std::string& path) const;
  // Puts a written file in place, or keeps it for its turn.
  void finish(std::unique_ptr<OutputFile> file) const;
  std::unique_ptr<OutputFile> open(FileDescriptor owned, int directory, const std::string& name,
                                   const std::string& shown) const;

  std::string encoding_;
  std::string streamEncoding_;
  bool refuseDirectoryLinks_;
  TargetRules rules_;
  std::shared_ptr<OutputStaging> staging_;
};

}  // namespace gridwain
