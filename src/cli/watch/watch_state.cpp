/*
 * Keeps a text log of handled recordings together with the lookups built from it. Loading parses
 * the file line by line and passes each record to remember, which fills the ordered list and, for
 * final outcomes, the stamps by name and the set of output names. Adding a record goes through
 * remember too and then appends one line, while keep_only writes a fresh file and rebuilds the
 * lookups from what is left. The path is set by load, so load has to run before add and keep_only.
 */
#include "cli/watch/watch_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>

#include "writer/pending_clip.h"

namespace korvane::cli {
namespace {

// The first line, so that a reader can tell the format and its version.
constexpr std::string_view kHeader = "korvane-watch 1";

// Tab and newline separate fields and lines in the file, so neither may stay raw inside a name.
// The backslash is doubled as well, or a name holding a backslash followed by "t" would read back
// as a tab.
std::string escaped(std::string_view name) {
  std::string out;
  for (char c : name) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash at the very end is half an escape, so the whole text is refused.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

template <typename Number>
std::optional<Number> number_of(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 and is refused
  // only by the end check. A value too large for the type comes back as an error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Writes all of `text`; 0 on success, else an errno value.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take only part of the text, and the loop goes on with the rest.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string file_text(const std::vector<HandledInput>& records) {
  std::string text(kHeader);
  text += '\n';
  for (const HandledInput& record : records) text += state_line(record) + '\n';
  return text;
}

// The lock on an open file without waiting; 0 or an errno value.
int lock_now(int fd) { return lock_file(fd, LOCK_EX | LOCK_NB); }

}  // namespace

HeldLock::~HeldLock() {
  if (fd_ >= 0) ::close(fd_);
}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // Leaving -1 behind keeps the other object's destructor from closing the descriptor this one
    // now owns.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::string state_line(const HandledInput& r) {
  // The outcome is written unescaped, so it must hold no tab or newline.
  std::string line = r.outcome + '\t' + std::to_string(r.stamp.size) + '\t' + std::to_string(r.stamp.mtime_ns) +
                     '\t' + escaped(r.name) + '\t' + escaped(r.output);
  if (r.clip) line += '\t' + std::to_string(r.clip->size) + '\t' + std::to_string(r.clip->mtime_ns);
  return line;
}

std::optional<HandledInput> parse_state_line(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t from = 0;;) {
    const size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  // Five fields make a plain record, seven one with a clip stamp. The header holds no tab, gives a
  // single field and is refused here.
  if ((fields.size() != 5 && fields.size() != 7) || fields[0].empty()) return std::nullopt;
  const std::optional<uint64_t> size = number_of<uint64_t>(fields[1]);
  const std::optional<int64_t> mtime = number_of<int64_t>(fields[2]);
  std::optional<std::string> name = unescaped(fields[3]);
  std::optional<std::string> output = unescaped(fields[4]);
  // An empty output is valid and means no clip, but a record without a name is refused.
  if (!size || !mtime || !name || name->empty() || !output) return std::nullopt;
  HandledInput record{std::move(*name), FileStamp{*size, *mtime}, std::string(fields[0]), std::move(*output), {}};
  if (fields.size() == 7) {
    const std::optional<uint64_t> clip_size = number_of<uint64_t>(fields[5]);
    const std::optional<int64_t> clip_mtime = number_of<int64_t>(fields[6]);
    if (!clip_size || !clip_mtime) return std::nullopt;
    record.clip = FileStamp{*clip_size, *clip_mtime};
  }
  return record;
}

int WatchState::lock(const std::string& path) {
  // A watcher that tidies its record puts a new file under the name; one
  // that took the lock on the old file meanwhile has to look again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    HeldLock held(open_retrying(path, O_RDWR | O_CREAT));
    if (held.fd() < 0) return errno;
    if (const int error = lock_now(held.fd())) return error;
    struct stat locked {}, named {};
    if (::fstat(held.fd(), &locked) != 0) return errno;
    // The lock belongs to the opened inode, not to the name. If the name now leads to another
    // inode, the lock guards a replaced file, so it is dropped with `held` and the new file is
    // tried.
    if (::stat(path.c_str(), &named) != 0 || locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) continue;
    // Checked only under the lock, so two watchers starting together cannot both write the header.
    if (locked.st_size == 0) {
      std::string header(kHeader);
      header += '\n';
      if (const int error = write_all(held.fd(), header)) return error;
    }
    lock_ = std::move(held);
    return 0;
  }
  // Losing the race on all 16 attempts is reported like a lock held elsewhere.
  return EWOULDBLOCK;
}

int WatchState::load(std::string path) {
  path_ = std::move(path);
  records_.clear();
  handled_.clear();
  outputs_.clear();
  const int fd = open_retrying(path_, O_RDONLY);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  std::string text;
  char block[16384];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  if (error != 0) return error;
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find('\n', from);
    // A last line without its newline was cut short.
    if (end == std::string::npos) break;
    // A line that does not parse is skipped and reading goes on, so one damaged line does not cost
    // the records after it.
    if (std::optional<HandledInput> record = parse_state_line(std::string_view(text).substr(from, end - from))) {
      remember(*record);
    }
    from = end + 1;
  }
  return 0;
}

bool WatchState::handled(const std::string& name, const FileStamp& stamp) const {
  const auto found = handled_.find(name);
  if (found == handled_.end()) return false;
  // One name can have several stamps, and a match with any of them counts. A file whose size or
  // time has changed is therefore unhandled until its new stamp is added.
  return std::find(found->second.begin(), found->second.end(), stamp) != found->second.end();
}

bool WatchState::is_output(const std::string& name) const { return outputs_.contains(name); }

void WatchState::remember(const HandledInput& record) {
  // The list takes every record, retry and naming ones included, so that keep_only can judge them
  // and write them back.
  records_.push_back(record);
  // A clip about to be named is not written yet; the next start decides.
  if (record.outcome == kRetryOutcome || record.outcome == kNamingOutcome) return;
  handled_[record.name].push_back(record.stamp);
  if (!record.output.empty()) outputs_.insert(record.output);
}

int WatchState::add(const HandledInput& record) {
  remember(record);
  const int fd = open_retrying(path_, O_RDWR | O_APPEND | O_CREAT);
  if (fd < 0) return errno;
  struct stat st {};
  int error = ::fstat(fd, &st) != 0 ? errno : 0;
  std::string text;
  if (error == 0 && st.st_size == 0) {
    text = kHeader;
    text += '\n';
  } else if (char last = 0; error == 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
    // Ends the line a crash cut short, so that it does not swallow this one.
    text += '\n';
  }
  text += state_line(record);
  text += '\n';
  // The header or missing newline goes out in the same text as the record, and nothing is written
  // if fstat failed.
  if (error == 0) error = write_all(fd, text);
  while (error == 0 && ::fdatasync(fd) != 0) {
    if (errno != EINTR) error = errno;
  }
  // A failure of close is reported only when no earlier step failed, so the first cause is kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

int WatchState::keep_only(const std::function<bool(const HandledInput&)>& keep) {
  std::vector<HandledInput> kept;
  std::copy_if(records_.begin(), records_.end(), std::back_inserter(kept), keep);
  // copy_if can only drop records, so equal counts mean that nothing changed.
  if (kept.size() == records_.size()) return 0;
  PendingClip file(path_);
  // Until the commit, an early return leaves the records in memory and the held lock as they were.
  if (const int error = file.create()) return error;
  const std::string text = file_text(kept);
  if (const int error = write_all(file.file().handle, text)) return error;
  if (const int error = file.finish()) return error;
  // The temporary file is locked from its making: kept so, the new record
  // is never free for a second watcher once it has its name.
  HeldLock next(file.release_lock());
  const int error = file.commit();
  // committed(), not the error, decides here: once the new file has its name, memory has to follow
  // it, and any error from commit is still returned at the end.
  if (!file.committed()) return error;
  // The move closes the old descriptor. An object that never took the lock does not gain one here,
  // and `next` then closes the new file on return.
  if (lock_.fd() >= 0) lock_ = std::move(next);
  records_.clear();
  handled_.clear();
  outputs_.clear();
  // Two records can share an output name, so the lookups are rebuilt from the kept records instead
  // of having single entries erased.
  for (const HandledInput& record : kept) remember(record);
  return error;
}

}  // namespace korvane::cli
