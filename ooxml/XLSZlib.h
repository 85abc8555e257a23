#pragma once
// Raw deflate compression and decompression streams over zlib, as used by the
// zip archive of workbook packages.
#include <cstdint>
#include <functional>
#include <memory>

#include <zlib.h>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// Deflate data that cannot be inflated ("ZLib decompress error"), or a zlib
// stream that could not be set up.
class EZlibError : public Exception {
public:
  using Exception::Exception;
};

// Keeps raw deflate data within what readers of packages take from it. A
// reader that guards against zip bombs compares, while it inflates, the
// bytes it has put out with the compressed bytes it has read: POI refuses a
// part once the first pass 100 times the second (past 100 KiB), this
// program's reader a part whose sizes do. Input goes to deflate in pieces of
// at most kPiece bytes; before each piece past the first kGrace bytes the
// data so far must hold at least one compressed byte per kMostRatio bytes
// in, else the stream stores its input (deflate level 0) until it holds one
// per kResumeRatio, and then compresses again. So at every point past the
// first kGrace bytes the data inflates to no more than 100 times what was
// read for it, whatever the input; usual data never comes near it and is
// compressed as before.
class TDeflateRatioBound {
public:
  static constexpr std::uint64_t kPiece = 32 * 1024;
  static constexpr std::uint64_t kGrace = 64 * 1024;
  static constexpr std::uint64_t kMostRatio = 50;
  static constexpr std::uint64_t kResumeRatio = 25;

  // level: the zlib level the stream was set up with.
  explicit TDeflateRatioBound(int level) : FLevel(level) {}
  // Before a piece of input. in and out: the bytes the data took in and
  // holds so far, beside what the stream counts itself (data appended
  // around it). flushBlock ends the pending deflate block (Z_BLOCK) and
  // moves all output out of the stream, so that its count is whole and its
  // level can change.
  void BeforePiece(z_stream& z, std::uint64_t in, std::uint64_t out, const std::function<void()>& flushBlock);
  // After deflateReset: the stream compresses again at its level.
  void Reset(z_stream& z);

private:
  int FLevel;
  bool FStoring = false;
};

class TCustomZlibStream : public TStream {
public:
  ~TCustomZlibStream() override;
  // Fired after each 64 KB block moved to or from the underlying stream.
  std::function<void(TObject&)> OnProgress;
  void SetSize(std::int64_t newSize) override;

protected:
  explicit TCustomZlibStream(TStream& stream);
  virtual void Progress();
  // Puts the underlying stream back where this stream last left it.
  void RestorePosition();

  TStream& FStrm;
  std::int64_t FStrmPos;
  z_stream FZRec;
  bool FZInit = false;
};

class TCompressionStream : public TCustomZlibStream {
public:
  // levelIndex: 0 none, 1 fastest, 2 default, 3 maximum (zlib 0, 1, -1, 9).
  // raw: raw deflate (no zlib header or trailer), window 15, memory level 8.
  TCompressionStream(int levelIndex, bool raw, TStream& dest);
  // Finishes the deflate stream when Finish was not called (errors swallowed).
  ~TCompressionStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;  // raises
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Only the position query (0 from the current position): bytes written so far.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override { return UncompressedSize(); }

  // Compresses the whole source from its start.
  void CompressStream(TStream& source);
  // Compresses the batched small writes.
  void FlushBatch();
  // Ends the deflate stream and writes the rest of the output.
  void Finish();
  // Appends deflate data made by another compressor: raw deflate blocks that
  // refer to nothing before their start and end on a byte boundary without a
  // final block (a stream ended by Z_SYNC_FLUSH or Z_FULL_FLUSH). What was
  // written before is flushed to a byte boundary first, and nothing written
  // after refers back across the appended data. compressedSize bytes are
  // copied from the source's position; crc and uncompressedSize describe the
  // data they decompress to.
  void AppendDeflated(TStream& source, std::int64_t compressedSize, std::uint32_t crc, std::int64_t uncompressedSize);
  // Gives up the stream: nothing more is written, not even when it is freed.
  void Discard() { FFinished = true; }

  // Bytes written so far (batched ones included).
  std::int64_t UncompressedSize() const { return FUncompressed + static_cast<std::int64_t>(FBatchLen); }
  std::uint32_t Crc32() const { return FCrc; }

private:
  void Compress(const unsigned char* data, std::int64_t count);
  void WriteOut(std::size_t count);

  static constexpr std::size_t kOutSize = 65536;
  static constexpr std::size_t kBatchSize = 8191;
  std::unique_ptr<unsigned char[]> FOut;
  std::unique_ptr<unsigned char[]> FBatch;
  std::size_t FBatchLen = 0;
  std::int64_t FUncompressed = 0;
  std::uint32_t FCrc = 0;
  bool FFinished = false;
  // The data appended by AppendDeflated, which the deflate stream does not count.
  std::uint64_t FAppendedIn = 0;
  std::uint64_t FAppendedOut = 0;
  TDeflateRatioBound FBound;
  // Ends the pending deflate block and writes all output out.
  void FlushBlock();
};

class TDecompressionStream : public TCustomZlibStream {
public:
  // Inflates at most compressedSize bytes of the source from its position.
  TDecompressionStream(TStream& source, std::int64_t compressedSize, bool raw = true);
  // Moves the source back over input read but not used.
  ~TDecompressionStream() override;

  // Returns fewer bytes than asked only at the end of the compressed data (or
  // when the source has no more); raises EZlibError ("ZLib decompress error") on bad data.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;  // raises
  // To 0 from the start (rewind), forward skips; answers the output position.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // True once the end of the deflate stream was reached.
  bool AtStreamEnd() const { return FStreamEnd; }

private:
  void Reset();
  static constexpr std::size_t kInSize = 65536;
  std::unique_ptr<unsigned char[]> FIn;
  std::int64_t FStart;  // source position of the compressed data
  std::int64_t FCompressedSize;
  std::int64_t FLeft;  // compressed bytes not yet read from the source
  std::int64_t FOutPos = 0;
  bool FRaw;
  bool FStreamEnd = false;
};
