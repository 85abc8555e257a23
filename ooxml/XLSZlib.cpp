/*
 * Wraps zlib deflate and inflate as TStream subclasses that each keep their own position in the
 * underlying stream (FStrmPos) and seek back to it before every access. TCompressionStream
 * collects small writes in a batch buffer and passes input to deflate in pieces of at most kPiece
 * bytes, keeping the CRC-32 and the uncompressed size. Before each piece it asks
 * TDeflateRatioBound, which may switch deflate to level 0 and back. TDecompressionStream reads at
 * most compressedSize source bytes into a 64 KiB buffer and inflates them straight into the
 * caller's buffer. The deflate output is complete only after Finish, which the destructor calls
 * unless Discard was called first.
 */
#include "ooxml/XLSZlib.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by the clamped levelIndex, so an index of 7 becomes 3 and selects level 9.
constexpr int kLevels[4] = {0, 1, Z_DEFAULT_COMPRESSION, 9};

[[noreturn]] void ZlibError() { throw EZlibError("ZLib decompress error"); }
[[noreturn]] void InvalidOperation() { throw Exception("Invalid stream operation"); }

// zlib counts in 32-bit units: feed it in pieces no larger than this.
constexpr std::int64_t kMaxPiece = 1 << 30;

}  // namespace

// ---- TDeflateRatioBound --------------------------------------------------------

void TDeflateRatioBound::BeforePiece(z_stream& z, std::uint64_t in, std::uint64_t out,
                                     const std::function<void()>& flushBlock) {
  in += z.total_in;
  // in now counts appended input plus what deflate took itself. Under 64 KiB nothing is checked.
  if (in < kGrace) return;
  // What the stream has put out so far is never more than the data will
  // hold for the input taken so far: a reader that reaches this point has
  // read at least that much.
  if (!FStoring) {
    // Compressing is fine while there is at least one output byte per 50 input bytes. For in =
    // 100000, out + total_out must be at least 2000.
    if ((out + z.total_out) * kMostRatio >= in) return;
    // Ending the block pushes pending output into the counters, so the test is repeated before
    // deciding to store.
    flushBlock();
    if ((out + z.total_out) * kMostRatio >= in) return;
  } else if ((out + z.total_out) * kResumeRatio < in) {
    return;
  } else {
    // The block is ended before deflateParams so the new level starts at a block boundary.
    flushBlock();
  }
  FStoring = !FStoring;
  // Level 0 makes deflate emit stored blocks, which grow the output as fast as the input.
  if (deflateParams(&z, FStoring ? 0 : FLevel, Z_DEFAULT_STRATEGY) != Z_OK) throw EZlibError("ZLib compress error");
}

void TDeflateRatioBound::Reset(z_stream& z) {
  if (!FStoring) return;
  FStoring = false;
  if (deflateParams(&z, FLevel, Z_DEFAULT_STRATEGY) != Z_OK) throw EZlibError("ZLib compress error");
}

// ---- TCustomZlibStream ---------------------------------------------------------

TCustomZlibStream::TCustomZlibStream(TStream& stream) : FStrm(stream), FStrmPos(stream.Position()) {
  // A zeroed z_stream leaves zalloc, zfree and opaque as Z_NULL, so zlib uses its default
  // allocator.
  std::memset(&FZRec, 0, sizeof FZRec);
}

TCustomZlibStream::~TCustomZlibStream() = default;

void TCustomZlibStream::SetSize(std::int64_t) { InvalidOperation(); }

void TCustomZlibStream::Progress() {
  if (OnProgress) OnProgress(*this);
}

void TCustomZlibStream::RestorePosition() {
  // Seeks only when another user of the stream has moved it since this stream's last access.
  if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
}

// ---- TCompressionStream --------------------------------------------------------

TCompressionStream::TCompressionStream(int levelIndex, bool raw, TStream& dest)
    : TCustomZlibStream(dest),
      FOut(new unsigned char[kOutSize]),
      FBatch(new unsigned char[kBatchSize]),
      FBound(kLevels[std::clamp(levelIndex, 0, 3)]) {
  const int level = kLevels[std::clamp(levelIndex, 0, 3)];
  // windowBits -15 selects raw deflate, with no zlib header or Adler-32 trailer.
  const int rc = raw ? deflateInit2(&FZRec, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) : deflateInit(&FZRec, level);
  if (rc != Z_OK) ZlibError();
  FZInit = true;
  FZRec.next_out = FOut.get();
  FZRec.avail_out = kOutSize;
}

TCompressionStream::~TCompressionStream() {
  if (!FFinished) {
    try {
      Finish();
    } catch (...) {
      // A stream freed while an error unwinds: nothing more can be written.
    }
  }
  // deflateEnd is called only when deflateInit succeeded.
  if (FZInit) deflateEnd(&FZRec);
}

std::int64_t TCompressionStream::Read(void*, std::int64_t) { InvalidOperation(); }

std::int64_t TCompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // Reports the bytes written so far, batched ones included.
  if (offset == 0 && origin == soCurrent) return UncompressedSize();
  InvalidOperation();
}

void TCompressionStream::WriteOut(std::size_t count) {
  RestorePosition();
  FStrm.WriteBuffer(FOut.get(), static_cast<std::int64_t>(count));
  // FStrmPos follows the written bytes, so RestorePosition can return the destination here after
  // another user moves it.
  FStrmPos += static_cast<std::int64_t>(count);
  FZRec.next_out = FOut.get();
  FZRec.avail_out = kOutSize;
  Progress();
}

void TCompressionStream::FlushBlock() {
  FZRec.next_in = nullptr;
  FZRec.avail_in = 0;
  for (;;) {
    const int rc = deflate(&FZRec, Z_BLOCK);
    if (rc == Z_STREAM_ERROR) ZlibError();
    // Spare room in the output buffer means deflate has nothing more to give. Those bytes stay in
    // FOut for a later WriteOut but already count in total_out.
    if (FZRec.avail_out != 0) break;
    WriteOut(kOutSize);
  }
}

void TCompressionStream::Compress(const unsigned char* data, std::int64_t count) {
  if (FFinished) InvalidOperation();
  while (count > 0) {
    // Pieces of at most 32 KiB fit avail_in's 32-bit type and let the ratio bound check every 32
    // KiB.
    const std::int64_t piece = std::min<std::int64_t>(count, TDeflateRatioBound::kPiece);
    FBound.BeforePiece(FZRec, FAppendedIn, FAppendedOut, [this] { FlushBlock(); });
    FZRec.next_in = const_cast<unsigned char*>(data);
    FZRec.avail_in = static_cast<uInt>(piece);
    // With Z_NO_FLUSH, deflate may consume the whole piece while output is still free. A full
    // buffer is written out and the call repeated until the input is taken.
    while (FZRec.avail_in > 0) {
      if (deflate(&FZRec, Z_NO_FLUSH) == Z_STREAM_ERROR) ZlibError();
      if (FZRec.avail_out == 0) WriteOut(kOutSize);
    }
    // A CRC of 0 is zlib's starting value, so the running CRC covers every byte compressed in
    // order.
    FCrc = static_cast<std::uint32_t>(crc32(FCrc, data, static_cast<uInt>(piece)));
    FUncompressed += piece;
    data += piece;
    count -= piece;
  }
}

void TCompressionStream::FlushBatch() {
  if (FBatchLen == 0) return;
  const std::size_t n = FBatchLen;
  // Cleared before Compress, so if Compress throws, a later FlushBatch or Finish does not compress
  // the same bytes again.
  FBatchLen = 0;
  Compress(FBatch.get(), static_cast<std::int64_t>(n));
}

std::int64_t TCompressionStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  const auto* data = static_cast<const unsigned char*>(buffer);
  if (count < 8192) {
    // The batch holds 8191 bytes. With 8000 batched and a 500-byte write, 8500 does not fit, so
    // the 8000 are compressed and the 500 start a new batch.
    if (FBatchLen + static_cast<std::size_t>(count) < 8192) {
      std::memcpy(FBatch.get() + FBatchLen, data, static_cast<std::size_t>(count));
      FBatchLen += static_cast<std::size_t>(count);
      return count;
    }
    FlushBatch();
    std::memcpy(FBatch.get(), data, static_cast<std::size_t>(count));
    FBatchLen = static_cast<std::size_t>(count);
    return count;
  }
  // The batch is compressed first so that bytes reach deflate in write order.
  FlushBatch();
  Compress(data, count);
  return count;
}

void TCompressionStream::CompressStream(TStream& source) {
  FlushBatch();
  // Reads in 64 KiB chunks from position 0 until Read returns nothing.
  source.SetPosition(0);
  std::unique_ptr<unsigned char[]> buf(new unsigned char[65536]);
  for (;;) {
    const std::int64_t n = source.Read(buf.get(), 65536);
    if (n <= 0) break;
    Compress(buf.get(), n);
  }
}

void TCompressionStream::Finish() {
  if (FFinished) return;
  FlushBatch();
  // Set before the loop, so a failing finish is not retried by the destructor.
  FFinished = true;
  FZRec.next_in = nullptr;
  FZRec.avail_in = 0;
  for (;;) {
    const int rc = deflate(&FZRec, Z_FINISH);
    if (rc == Z_STREAM_ERROR) ZlibError();
    if (rc == Z_STREAM_END) break;
    if (FZRec.avail_out == 0) WriteOut(kOutSize);
  }
  // Whatever deflate left in the partly filled buffer is the last output.
  const std::size_t left = kOutSize - FZRec.avail_out;
  if (left > 0) WriteOut(left);
}

void TCompressionStream::AppendDeflated(TStream& source, std::int64_t compressedSize, std::uint32_t crc,
                                        std::int64_t uncompressedSize) {
  if (FFinished) InvalidOperation();
  FlushBatch();
  // A full flush ends the pending data on a byte boundary and forgets the
  // window, so later matches never reach into the appended blocks.
  FZRec.next_in = nullptr;
  FZRec.avail_in = 0;
  for (;;) {
    // Z_FULL_FLUSH is repeated until deflate leaves room in the buffer, meaning all pending output
    // is in FOut.
    if (deflate(&FZRec, Z_FULL_FLUSH) == Z_STREAM_ERROR) ZlibError();
    if (FZRec.avail_out != 0) break;
    WriteOut(kOutSize);
  }
  const std::size_t pending = kOutSize - FZRec.avail_out;
  // The pending bytes must reach the destination before the copied blocks, which follow them
  // directly.
  if (pending > 0) WriteOut(pending);
  std::int64_t left = compressedSize;
  while (left > 0) {
    // FOut doubles as the copy buffer; each WriteOut resets next_out and avail_out for deflate
    // afterwards.
    const std::int64_t piece = std::min<std::int64_t>(left, kOutSize);
    source.ReadBuffer(FOut.get(), piece);
    WriteOut(static_cast<std::size_t>(piece));
    left -= piece;
  }
  // crc32_combine joins the two CRCs using only the appended data's uncompressed length.
  FCrc = static_cast<std::uint32_t>(crc32_combine(FCrc, crc, static_cast<z_off_t>(uncompressedSize)));
  FUncompressed += uncompressedSize;
  // Deflate's own totals do not see these bytes, so they are handed to the ratio bound separately.
  FAppendedIn += static_cast<std::uint64_t>(uncompressedSize);
  FAppendedOut += static_cast<std::uint64_t>(compressedSize);
}

// ---- TDecompressionStream ------------------------------------------------------

TDecompressionStream::TDecompressionStream(TStream& source, std::int64_t compressedSize, bool raw)
    : TCustomZlibStream(source),
      FIn(new unsigned char[kInSize]),
      FStart(FStrmPos),
      FCompressedSize(compressedSize),
      FLeft(compressedSize),
      FRaw(raw) {
  // windowBits -15 expects raw deflate data.
  const int rc = raw ? inflateInit2(&FZRec, -15) : inflateInit(&FZRec);
  if (rc != Z_OK) ZlibError();
  FZInit = true;
}

TDecompressionStream::~TDecompressionStream() {
  if (FZInit) {
    if (FZRec.avail_in > 0) {
      try {
        // Moves the source back over input that was read but not yet consumed, leaving it just
        // after the last compressed byte inflate used.
        FStrm.SetPosition(FStrmPos - FZRec.avail_in);
      } catch (...) {
      }
    }
    inflateEnd(&FZRec);
  }
}

std::int64_t TDecompressionStream::Write(const void*, std::int64_t) { InvalidOperation(); }

std::int64_t TDecompressionStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || FStreamEnd) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  std::int64_t done = 0;
  while (done < count && !FStreamEnd) {
    if (FZRec.avail_in == 0) {
      // Stops with a short read once compressedSize bytes are used up or the source runs dry.
      if (FLeft <= 0) break;
      RestorePosition();
      const std::int64_t want = std::min<std::int64_t>(FLeft, kInSize);
      const std::int64_t got = FStrm.Read(FIn.get(), want);
      if (got <= 0) break;
      FStrmPos += got;
      FLeft -= got;
      FZRec.next_in = FIn.get();
      FZRec.avail_in = static_cast<uInt>(got);
      Progress();
    }
    // Output space is capped at 2^30 so avail_out fits zlib's 32-bit counter; larger requests
    // loop.
    const std::int64_t piece = std::min(count - done, kMaxPiece);
    FZRec.next_out = out + done;
    FZRec.avail_out = static_cast<uInt>(piece);
    const int rc = inflate(&FZRec, Z_NO_FLUSH);
    const std::int64_t produced = piece - FZRec.avail_out;
    done += produced;
    // After the end of the deflate stream, this and every later Read return what was produced and
    // then 0.
    if (rc == Z_STREAM_END) {
      FStreamEnd = true;
    } else if (rc == Z_BUF_ERROR) {
      // Z_BUF_ERROR with input left and no output means inflate cannot progress. With no input
      // left, the loop refills instead.
      if (produced == 0 && FZRec.avail_in > 0) ZlibError();
    } else if (rc != Z_OK) {
      ZlibError();
    }
  }
  FOutPos += done;
  return done;
}

void TDecompressionStream::Reset() {
  if (inflateReset(&FZRec) != Z_OK) ZlibError();
  FZRec.avail_in = 0;
  // Rewinding FStrmPos makes the next Read's RestorePosition seek the source back to the start of
  // the compressed data.
  FStrmPos = FStart;
  FLeft = FCompressedSize;
  FOutPos = 0;
  FStreamEnd = false;
}

std::int64_t TDecompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t target;
  if (origin == soBeginning)
    target = offset;
  else if (origin == soCurrent)
    target = FOutPos + offset;
  else
    InvalidOperation();
  if (target == FOutPos) return FOutPos;
  if (target == 0) {
    Reset();
    return 0;
  }
  // Backward seeks other than to 0 would need re-inflating from the start and are refused.
  if (target < FOutPos) InvalidOperation();
  unsigned char skip[8192];
  while (FOutPos < target) {
    // Moving forward means inflating and discarding in 8 KiB steps. From 100 to 5000 that is one
    // 4900-byte read. If the data ends early, the smaller position is returned.
    const std::int64_t n = Read(skip, std::min<std::int64_t>(sizeof skip, target - FOutPos));
    if (n <= 0) break;
  }
  return FOutPos;
}
