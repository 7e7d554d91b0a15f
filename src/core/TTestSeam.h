#pragma once
// Switches for tests only. A program never touches them: as they start, every
// path is the one a run would choose, and nothing fails on purpose. Tests
// throw them to compare a fast path with the plain one it stands for, to make
// a write or a rename fail as a full disk would, or to change a file at the
// moment it is read. Each switch is process-wide; a test that throws one puts
// it back (TSeamSwitch does that) before another test runs.
#include <atomic>
#include <filesystem>

namespace qm {

struct TTestSeam {
  // The UTF-8 check may take its AVX2 path where the processor has it. The
  // narrower paths give the same answers.
  std::atomic<bool> wideVectors{true};
  // The CSV normaliser may copy a row already in normal form whole. The
  // byte-wise parse gives the same text.
  std::atomic<bool> wholeRows{true};
  // The n-th write (or landing under the final name) from now on, of any
  // output file, fails as on a full disk (or a failed rename); 0: never.
  std::atomic<long> failWriteAt{0};
  std::atomic<long> failLandingAt{0};
  // Output files land as on a file system that cannot rename without
  // replacing: the final name is reserved first.
  std::atomic<bool> withoutExclusiveRename{false};
  // Called with the path once a text file is open and its size known, before
  // its bytes are read, so that a test can change the file there. Null: none.
  using TFileOpened = void (*)(const std::filesystem::path&);
  std::atomic<TFileOpened> fileOpened{nullptr};
  // The LibreOffice program started, so a test can name one that is missing.
  std::atomic<const char*> libreOfficeProgram{"soffice"};
};

extern TTestSeam gTestSeam;

// Throws one switch for the life of the object and puts the value it had back.
template <class T>
class TSeamSwitch {
 public:
  TSeamSwitch(std::atomic<T>& sw, T value) : FSwitch(sw), FBefore(sw.exchange(value)) {}
  ~TSeamSwitch() { FSwitch.store(FBefore); }
  TSeamSwitch(const TSeamSwitch&) = delete;
  TSeamSwitch& operator=(const TSeamSwitch&) = delete;

 private:
  std::atomic<T>& FSwitch;
  T FBefore;
};

}  // namespace qm
