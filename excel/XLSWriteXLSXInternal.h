#pragma once
// What the files of the XLSX writer share: the namespace declarations of the
// parts and the stream that compresses a part on a second thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/rtl/Classes.h"

namespace xlsxwrite {

inline const char* const kMainNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
inline const char* const kRelNs = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Parts kept as read are searched as text. The end of the markup that starts
// at i ("<" ... ">", one past its ">"), quotes of attribute values respected;
// npos when it does not end.
std::size_t TagEnd(std::string_view s, std::size_t i);
// The value of an attribute of a start tag, and where it stands (from the
// space before its name to the end of its closing quote); empty when absent.
std::string_view Attribute(std::string_view tag, std::string_view name, std::size_t* AFrom = nullptr,
                           std::size_t* ATo = nullptr);

// The styles part and the workbook part of a workbook that was read, as they
// were read, with what the part written from the model adds or changes put in:
// formatting objects past those read, and the sheets, defined names, pivot
// caches, external references and positions of the views. The written part
// itself when nothing was read or what was read can not be kept.
std::string StylesAsRead(std::string_view ARead, std::string_view AWritten);
std::string WorkbookAsRead(std::string_view ARead, std::string_view AWritten);
// The head and tail of a worksheet part kept as read (TWbKeptSheetFrame), with
// the settings that changed (TWbSheetSettings bits) taken from the part the
// writer made from the model (of those settings and an empty sheetData): each
// such element as written, or, where the part read has it, with the
// attributes the model holds patched and its panes and selections (of a
// window), texts (of a header and footer) or breaks put in; the rest of the
// part as read. False when the part read can not be cut into its elements.
bool SheetSettingsAsRead(std::string& AHead, std::string& ATail, std::string_view AWritten, std::uint32_t AChanged);

// Hands the blocks of an entry stream to a second thread, which compresses them
// into the package while the next block of XML is made. The bytes reach the
// target in the order written; a failure on either side ends both.
class TPipelinedStream : public TStream {
public:
  explicit TPipelinedStream(TStream& ATarget) : FTarget(ATarget), FWorker([this] { Run(); }) {}
  ~TPipelinedStream() override { Stop(); }
  TPipelinedStream(const TPipelinedStream&) = delete;
  TPipelinedStream& operator=(const TPipelinedStream&) = delete;

  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    if (ACount <= 0) return 0;
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FQueue.size() < kMaxQueued || FError; });
    if (FError) std::rethrow_exception(FError);
    std::vector<char> block;
    if (!FFree.empty()) {
      block = std::move(FFree.back());
      FFree.pop_back();
    }
    block.assign(static_cast<const char*>(ABuffer), static_cast<const char*>(ABuffer) + ACount);
    FQueue.push_back(std::move(block));
    FWritten += ACount;
    FChanged.notify_all();
    return ACount;
  }
  std::int64_t Read(void*, std::int64_t) override { throw EStreamError("Stream read error"); }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    if (AOffset == 0 && AOrigin != soBeginning) return FWritten;
    throw EStreamError("Stream seek error");
  }
  void SetSize(std::int64_t) override { throw EStreamError("Stream write error"); }

  // Waits until every block has reached the target; raises what the target raised.
  void Finish() {
    Stop();
    if (FError) std::rethrow_exception(FError);
  }

private:
  static constexpr std::size_t kMaxQueued = 4;
  TStream& FTarget;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::vector<char>> FQueue;
  std::vector<std::vector<char>> FFree;
  std::int64_t FWritten = 0;
  bool FClosing = false;
  std::exception_ptr FError;
  std::thread FWorker;

  void Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
      FChanged.wait(lock, [this] { return !FQueue.empty() || FClosing; });
      if (FQueue.empty()) return;
      std::vector<char> block = std::move(FQueue.front());
      FQueue.pop_front();
      lock.unlock();
      try {
        if (!FError) FTarget.WriteBuffer(block.data(), std::int64_t(block.size()));
      } catch (...) {
        lock.lock();
        FError = std::current_exception();
        FQueue.clear();
        FChanged.notify_all();
        continue;
      }
      lock.lock();
      FFree.push_back(std::move(block));
      FChanged.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FClosing = true;
      FChanged.notify_all();
    }
    if (FWorker.joinable()) FWorker.join();
  }
};

}  // namespace xlsxwrite
