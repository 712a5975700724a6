/*
 * Opens the outputs of a conversion and keeps them from replacing an input, a link or what another
 * input wrote in the same run. OutputOpener asks TargetRules about a target, writes through an
 * OutputFile and ends in finish, which either commits the file or, with staging, hands it to
 * OutputStaging to be put in place later. OutputLedger carries file identities between
 * conversions, and its methods lock its mutex. SheetFileNames gives the sheets of one directory
 * distinct names. Directories made on the way are removed again if they stay empty and nobody
 * keeps them.
 */
#include "convert/OutputOpener.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/FileSystem.h"
#include "base/Utf8.h"
#include "gridwain/gridwain.h"

namespace gridwain {

std::shared_ptr<OutputLedger> makeOutputLedger(const std::vector<std::string>& inputs) {
  auto ledger = std::make_shared<OutputLedger>();
  for (const std::string& input : inputs)
    ledger->addInput(input);
  return ledger;
}

// Stores the file's identity, not its path, so the same file reached by another spelling is still
// recognized. A path without a status is skipped. The status is fetched before locking, which
// keeps disk access out of the lock.
void OutputLedger::addInput(const std::string& path) {
  auto status = fileStatus(path);
  if (!status) return;
  std::scoped_lock lock(mutex_);
  inputs_.insert(status->identity);
}

bool OutputLedger::isInput(const FileIdentity& file) const {
  std::scoped_lock lock(mutex_);
  return inputs_.contains(file);
}

// Gives nothing when the file is unknown or was written by `writer` itself, so an input may
// replace its own output. The name is returned as a copy because the map may change once the lock
// is released.
std::optional<std::string> OutputLedger::writtenByOther(const FileIdentity& file,
                                                        const std::string& writer) const {
  std::scoped_lock lock(mutex_);
  auto found = written_.find(file);
  if (found == written_.end() || found->second == writer) return std::nullopt;
  return found->second;
}

void OutputLedger::recordWritten(const FileIdentity& file, const std::string& writer) {
  std::scoped_lock lock(mutex_);
  written_.insert_or_assign(file, writer);
}

// Marks a directory that holds outputs already in place, so that the staging of another input does
// not remove it.
void OutputLedger::keepDirectory(const FileIdentity& directory) {
  std::scoped_lock lock(mutex_);
  keptDirectories_.insert(directory);
}

bool OutputLedger::keepsDirectory(const FileIdentity& directory) const {
  std::scoped_lock lock(mutex_);
  return keptDirectories_.contains(directory);
}

// `directory` is the descriptor to write through, and `ownedDirectory` is valid only when this
// file must keep that descriptor open itself. Moving the owner does not change the number, so
// `directory` stays usable.
OutputFile::OutputFile(FileDescriptor ownedDirectory, int directory, const std::string& name,
                       const std::string& shown, const std::string& encoding, bool inPlace,
                       bool heldForTurn)
    : ownedDirectory_(std::move(ownedDirectory)),
      directory_(directory),
      name_(name),
      shown_(shown) {
  // Without a pending file the bytes go straight to the existing device or FIFO, and commit has
  // nothing to put in place.
  if (!inPlace) pending_.emplace(directory, name, shown, heldForTurn);
  auto create = [&] {
    return pending_ ? pending_->create() : openInPlace(directory_, name_, shown_);
  };
  sink_ = std::make_unique<OutputSink>(create, shown, encoding);
}

std::optional<FileIdentity> OutputFile::commit() {
  // Closing comes first, so that a failed write throws before the pending file takes the final
  // name.
  sink_->close();
  if (!pending_) return std::nullopt;
  pending_->commit();
  // The identity is read back by name after the commit, for the ledger to recognize the file if
  // another input aims at it.
  auto status = entryStatus(directory_, name_);
  if (!status) throw OutputError("cannot write " + shown_ + ": it vanished as it was written");
  return status->identity;
}

namespace {

// Reads errno, so call it before anything else can change it.
std::string systemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

// The input is remembered twice: in input_, so a refusal can name it, and in the ledger, for other
// conversions that share it. An absent input, as with a stream, sets neither.
TargetRules::TargetRules(const std::optional<std::string>& input, std::string writer,
                         std::shared_ptr<OutputLedger> ledger)
    : writer_(std::move(writer)), ledger_(std::move(ledger)) {
  if (!input) return;
  inputName_ = *input;
  if (auto status = fileStatus(*input)) input_ = status->identity;
  ledger_->addInput(*input);
}

// Returns true for a device or FIFO, which must be written in place, and false when the name is
// free or holds a regular file that may be replaced. Anything else throws.
bool TargetRules::check(int directory, const std::string& name, const std::string& shown) const {
  auto refuse = [&](const std::string& why) {
    throw OutputError("refusing to write " + shown + ": " + why);
  };
  auto status = entryStatus(directory, name);
  if (!status) return false;
  if (status->link) refuse("it is a symbolic link");
  if (status->directory) refuse("it is a directory");
  if (status->characterDevice || status->fifo) return true;
  if (!status->regular) refuse("it is not a regular file, a FIFO or a character device");
  // Tested before the ledger, which holds this input too and would give the less exact message. An
  // empty input_ equals no identity.
  if (input_ == status->identity) refuse("it is the input file " + inputName_);
  if (ledger_->isInput(status->identity)) refuse("it is one of the files being converted");
  // Catches two inputs of one run that lead to the same output file; the second is refused instead
  // of overwriting the first.
  if (auto other = ledger_->writtenByOther(status->identity, writer_))
    refuse("it holds the output of " + *other + ", written earlier in this run");
  return false;
}

// A file written in place comes without an identity and is not recorded, so several inputs may
// write to one device or FIFO.
void TargetRules::recordWritten(const std::optional<FileIdentity>& file) const {
  if (file) ledger_->recordWritten(*file, writer_);
}

std::shared_ptr<OutputStaging> makeOutputStaging() {
  return std::make_shared<OutputStaging>();
}

bool stagedOutputsAllowed(const OutputStaging& staging) {
  return staging.stillAllowed();
}

void putStagedOutputsInPlace(OutputStaging& staging) {
  staging.putInPlace();
}

OutputStaging::~OutputStaging() {
  kept_.clear();  // the temporary files first, so that the directories may be empty
  // Walks backwards so that a directory made inside another goes first. rmdir fails on one that is
  // not empty, which leaves its contents alone.
  for (auto directory = created_.rbegin(); directory != created_.rend(); ++directory) {
    // Another input, in its turn, may have written into it since, even nothing.
    auto status = fileStatus(directory->path());
    // ledger_ is still null when no directory was opened; then there is no mark to look up.
    if (status && ledger_ && ledger_->keepsDirectory(status->identity)) continue;
    ::rmdir(directory->path().c_str());
  }
}

void OutputStaging::recordOpened(const FileIdentity& directory,
                                 std::shared_ptr<OutputLedger> ledger) {
  opened_.push_back(directory);
  ledger_ = std::move(ledger);
}

void OutputStaging::keep(std::unique_ptr<OutputFile> file, const TargetRules& rules) {
  kept_.push_back({std::move(file), rules});
}

// Repeats the checks because targets may have changed since the files were written. A target that
// has become a device or FIFO counts as not allowed, since a pending file cannot go there. A
// refusal becomes false instead of an exception, and nothing is altered.
bool OutputStaging::stillAllowed() const {
  return std::ranges::all_of(kept_, [](const Kept& kept) {
    const OutputFile& file = *kept.file;
    try {
      return !kept.rules.check(file.directory(), file.name(), file.shown());
    } catch (const Error&) {
      return false;
    }
  });
}

void OutputStaging::putInPlace() {
  // In its turn: a signal now leaves what the walk on one thread would leave.
  for (PendingDirectory& directory : created_)
    directory.letGo();
  // Files go in place in the order they were finished, each recorded right after its commit. If
  // one throws, the earlier ones stay, and the destructor drops the rest.
  for (Kept& kept : kept_)
    withContext({.unwritten = kept.file->shown()},
                [&] { kept.rules.recordWritten(kept.file->commit()); });
  kept_.clear();
  // Tells the stagings of other inputs not to remove these directories. ledger_ is set whenever
  // opened_ has an entry, as recordOpened fills both.
  for (const FileIdentity& directory : opened_)
    ledger_->keepDirectory(directory);
  created_.clear();  // they hold outputs now
}

// Streams get UTF-8 unless encode_streams asks for the output encoding. Without a shared ledger a
// private one is made, so the rules can use it without testing for null.
OutputOpener::OutputOpener(const ConverterOptions& options, const std::optional<std::string>& input,
                           std::string writer)
    : encoding_(options.outputencoding),
      streamEncoding_(options.encode_streams ? options.outputencoding : "utf-8"),
      refuseDirectoryLinks_(options.refuse_output_links),
      rules_(input, std::move(writer),
             options.ledger ? options.ledger : std::make_shared<OutputLedger>()),
      staging_(options.staging) {}

void OutputOpener::finish(std::unique_ptr<OutputFile> file) const {
  if (!staging_) {
    rules_.recordWritten(file->commit());
    return;
  }
  // OutputFile::commit closes the sink again later, so close must accept a second call.
  file->sink().close();  // a failure to write shows now, in this conversion
  staging_->keep(std::move(file), rules_);
}

std::unique_ptr<OutputFile> OutputOpener::open(FileDescriptor owned, int directory,
                                               const std::string& name,
                                               const std::string& shown) const {
  // Checked before the file object exists, so a refused target leaves no temporary file behind.
  bool inPlace = rules_.check(directory, name, shown);
  // A device or FIFO would take the bytes at once, out of turn.
  if (inPlace && staging_)
    throw OutputError("cannot write " + shown + " ahead of its turn: it is not a regular file");
  return std::make_unique<OutputFile>(std::move(owned), directory, name, shown, encoding_, inPlace,
                                      staging_ != nullptr);
}

std::unique_ptr<OutputFile> OutputOpener::openFile(const std::string& path) const {
  std::size_t slash = path.rfind('/');
  // "a/b.csv" splits into "a" and "b.csv", "/b.csv" into "/" and "b.csv", and plain "b.csv" gets
  // "." as its parent.
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "out/", "." and ".." name no file; the status only decides which message fits.
  if (name.empty() || name == "." || name == "..") {
    if (!fileStatus(path)) throw OutputError("cannot write " + path + ": no such directory");
    throw OutputError("refusing to write " + path + ": it is a directory");
  }
  FileDescriptor directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) throw OutputError(systemError("cannot open " + path));
  // Taken before the move: arguments are evaluated in no fixed order, so get() in the call could
  // find the descriptor already gone.
  int fd = directory.get();
  return open(std::move(directory), fd, name, path);
}

OutputDirectory OutputOpener::openDirectory(const std::string& path) const {
  auto refuseLink = [&] {
    throw OutputError("refusing to write into " + path + ": it is a symbolic link");
  };
  if (refuseDirectoryLinks_ && isSymbolicLink(path)) refuseLink();
  std::error_code error;
  bool missing = !std::filesystem::exists(path, error);
  // Only a regular file gets this exception; other things that are not directories fail at the
  // open below.
  if (!missing && std::filesystem::is_regular_file(path, error))
    throw OutFileAlreadyExistsException("File " + path + " already exists!");
  // Owned from here on, so if the open below fails, the directories just made are removed again.
  MadeDirectories made = missing ? createDirectory(path) : MadeDirectories();
  // What was checked above may have been replaced since: the link is refused by the open
  // itself, and from here on only the directory opened is written into.
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (refuseDirectoryLinks_ ? O_NOFOLLOW : 0);
  FileDescriptor opened(::open(path.c_str(), flags));
  if (opened.valid()) {
    // Only staging needs the identity, to mark the directory as kept once its files are in place.
    if (auto status = staging_ ? fileStatus(path) : std::nullopt)
      staging_->recordOpened(status->identity, rules_.ledger());
    return OutputDirectory{std::move(opened), SheetFileNames(path), std::move(made)};
  }
  // A refused link may show as ELOOP or, because of O_DIRECTORY, as ENOTDIR. The latter also
  // stands for a plain file, so the path is looked at again.
  if (refuseDirectoryLinks_ && (errno == ELOOP || (errno == ENOTDIR && isSymbolicLink(path))))
    refuseLink();
  throw OutputError(systemError("cannot open directory " + path));
}

// With staging the new directory belongs to the staging and the result is empty; otherwise the
// caller receives the levels made and must keep them or let them be removed.
MadeDirectories OutputOpener::createDirectory(const std::string& path) const {
  std::error_code error;
  if (staging_) {
    // Only one level, so that a conversion dropped before its turn leaves none behind.
    if (auto made = PendingDirectory::make(path, error)) staging_->recordCreated(std::move(*made));
    if (error) throw OutputError("cannot create directory " + path + ": " + error.message());
    return {};
  }
  // Level by level as written, as mkdir -p goes: "x/../y" makes x, then y, and ".." after
  // a link leaves from where the link leads.
  std::vector<PendingDirectory> made;
  std::filesystem::path level;
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    level /= part;
    std::error_code absent;
    if (part.empty() || std::filesystem::is_directory(level, absent)) continue;  // "out/"
    if (auto directory = PendingDirectory::make(level.string(), error))
      made.push_back(std::move(*directory));
    if (error) {
      MadeDirectories undone(std::move(made));  // removes the levels made so far
      throw OutputError("cannot create directory " + path + ": " + error.message());
    }
  }
  return MadeDirectories(std::move(made));
}

// For "a/b/c" with only "a" present, the list holds "a/b" and "a/b/c"; going backwards removes
// "a/b/c" first, without which "a/b" would not be empty.
MadeDirectories::~MadeDirectories() {
  for (auto directory = made_.rbegin(); directory != made_.rend(); ++directory)
    ::rmdir(directory->path().c_str());  // only when empty
}

// To be called once outputs are in place. The cleared list leaves the destructor nothing to
// remove.
void MadeDirectories::keep() noexcept {
  for (PendingDirectory& directory : made_)
    directory.letGo();
  made_.clear();
}

std::unique_ptr<OutputFile> OutputOpener::openSheetFile(OutputDirectory& directory,
                                                        const std::string& sheetName) const {
  std::string name = directory.names.claim(sheetName);
  int descriptor = directory.descriptor.get();
  // A kept file outlives the conversion and its directory: it holds a descriptor of its own.
  FileDescriptor owned(staging_ ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1);
  if (staging_ && !owned.valid())
    throw OutputError(systemError("cannot open directory of " + directory.names.shown(name)));
  // Without staging the file borrows the descriptor of `directory`, which must then outlive it.
  int writtenThrough = owned.valid() ? owned.get() : descriptor;
  return open(std::move(owned), writtenThrough, name, directory.names.shown(name));
}

namespace {

constexpr std::string_view kExtension = ".csv";

// `stem` + `suffix` + ".csv", the stem shortened so that the whole fits in NAME_MAX bytes.
std::string fittedName(const std::string& stem, const std::string& suffix) {
  // Where NAME_MAX is 255, a plain name leaves 251 bytes for the stem, and the suffix " (2)"
  // leaves 247.
  std::size_t room = NAME_MAX - suffix.size() - kExtension.size();
  std::string name(leadingCharactersWithin(stem, room));
  return name + suffix + std::string(kExtension);
}

}  // namespace

SheetFileNames::SheetFileNames(std::string directory) : directory_(std::move(directory)) {
  if (directory_.empty() || directory_.back() != '/') directory_ += '/';
}

namespace {

// A slash in a sheet name would act as a path separator, so "Q1/Q2" becomes "Q1_Q2". Going byte by
// byte suits UTF-8, where neither character occurs inside a longer one.
std::string stemOf(const std::string& sheetName) {
  std::string stem = sheetName;
  std::replace_if(
      stem.begin(), stem.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
  return stem;
}

// Whether `name`, the file of `stem` (of `sheetName`), bears the sheet's name as it stands.
bool bearsItsName(const std::string& sheetName, const std::string& stem, const std::string& name) {
  // The first test fails when a slash was replaced, the second when the stem was shortened: "Data"
  // has 4 bytes and "Data.csv" has 8, so that name fits.
  return stem == sheetName && name.size() == sheetName.size() + kExtension.size();
}

}  // namespace

// Names that had to be altered are not reserved, so they give way to sheets that bear them
// unchanged.
void SheetFileNames::reserve(const std::vector<std::string>& sheetNames) {
  for (const std::string& sheetName : sheetNames) {
    std::string stem = stemOf(sheetName);
    std::string name = fittedName(stem, "");
    if (bearsItsName(sheetName, stem, name)) reserved_.insert(std::move(name));
  }
}

// A sheet whose file bears its name takes it when still free; any other file name steps
// round the names that other sheets bear.
std::string SheetFileNames::claim(const std::string& sheetName) {
  std::string stem = stemOf(sheetName);
  std::string name = fittedName(stem, "");
  bool own = bearsItsName(sheetName, stem, name);
  // The insert both tests and takes the name, and it is not reached for a name reserved by another
  // sheet.
  if ((own || !reserved_.contains(name)) && taken_.insert(name).second) return name;
  // Numbers already tried for this name are skipped, so many equal names stay linear; by
  // the name as shortened, which long stems of one start share.
  int& number = nextNumber_.try_emplace(name, 2).first->second;
  // Three sheets named "x" get "x.csv", "x (2).csv" and "x (3).csv". If another sheet is itself
  // called "x (2)", that name is reserved and the second "x" moves on to 3. The stem is fitted
  // anew each time, as a longer number leaves it less room.
  do
    name = fittedName(stem, " (" + std::to_string(number++) + ")");
  while (reserved_.contains(name) || !taken_.insert(name).second);
  return name;
}

}  // namespace gridwain
