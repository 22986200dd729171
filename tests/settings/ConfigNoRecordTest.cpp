// The store without its record: only an allocation that fails can bring it about, so
// the record's allocation is made to fail here.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "settings/Configunit.h"
#include "tests/support/TestFiles.h"

namespace {
bool failNothrowNew = false;
}

// The store allocates its record with the non-throwing new; nothing else here does.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (failNothrowNew) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

class CountingTarget : public TStoredSettingsTarget {
 public:
  void ApplyStoredSettings() override { ++calls; }
  int calls = 0;
};

TEST(ConfigWithoutRecord, ReadsZeroIgnoresSettersAndLeavesTheFileAlone) {
  TempDir dir;
  const std::string path = dir / "wavebrook.INI";
  const std::string text = "[AnalyzerSettings]\nTimer=99\n[SPILoggerSettings]\nTxString=x\n";
  WriteFile(path, text);
  failNothrowNew = true;
  TConfig config(path);
  failNothrowNew = false;

  config.SetTimer(5);
  config.SetComPortNum(3);
  config.SetSampleTimeSec(1.5f);
  config.SetTxString("y");
  EXPECT_EQ(config.GetTimer(), 0);
  EXPECT_EQ(config.GetComPortNum(), 0);
  EXPECT_EQ(config.GetByteSize(), 0);
  EXPECT_EQ(config.GetSPIShowRec(), 0);
  EXPECT_EQ(config.GetSampleTimeSec(), 0.0f);
  EXPECT_EQ(config.GetTxString(), "");
  EXPECT_FALSE(config.LoadFromIni());
  EXPECT_FALSE(config.SaveToIni());
  EXPECT_EQ(ReadFile(path), text);

  CountingTarget target;  // the dialog is still reached: it needs no record
  config.SetSettingsForm(&target);
  config.ApplyToSettingsForm();
  EXPECT_EQ(target.calls, 1);
}

}  // namespace
