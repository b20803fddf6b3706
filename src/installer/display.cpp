#include "installer/display.h"

#include <cmath>

#include <fmt/format.h>

#include "boot/game_manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace installer {

namespace {
// Exactly 1/1024, a power of two, so applying it twice adds no rounding error: 1572864 bytes give
// 1.5.
constexpr float kMB = 0.0009765625f;

// Null when the screen, the child or its Image is absent, so callers test the result before
// setting a fill.
engine::Image* FillImage(boot::GameManager& gm) {
  if (!gm.installer) return nullptr;
  engine::GameObject* go = gm.installer->FindChild("progress/Image");
  return go ? go->GetComponent<engine::Image>() : nullptr;
}
}  // namespace

std::string Byte2MB(std::int64_t bytes) {
  float mb = static_cast<float>(bytes) * kMB * kMB;
  return fmt::format("{:.2f}", mb);
}

std::string StorageHint(std::int64_t shortBytes) {
  std::string need = Byte2MB(shortBytes);
  if (need == "0.00") need = "0.01";  // a shortfall is never shown as nothing
  return fmt::format("存储空间不足, 需要{}MB", need);
}

std::string FormatN2(float value) {
  std::string digits = fmt::format("{:.2f}", std::fabs(value));
  // Infinity and NaN have no decimal point for the split below, so they leave here.
  if (!std::isfinite(value)) return fmt::format("{}", value);
  std::size_t dot = digits.find('.');
  std::string whole = digits.substr(0, dot), grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes where a multiple of three digits is left: in 1234 that is i = 1, giving 1,234.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  // The sign is dropped when rounding leaves nothing: -0.001 gives 0.00, not -0.00.
  std::string out = (std::signbit(value) && digits != "0.00" ? "-" : "") + grouped + digits.substr(dot);
  return out;
}

std::string PercentText(float p) {
  // Rounded down, so 0.999 shows 99%.
  float v = std::floor(p * 100.0f);
  if (!(v > 0)) v = 0;     // NaN and negatives
  if (v > 1e9f) v = 1e9f;  // an infinite ratio still prints a number
  // v is now between 0 and 1e9, so the cast cannot overflow.
  return fmt::format("{}%", static_cast<long long>(v));
}

void Hint(boot::GameManager& gm, const std::string& text) { gm.SetInstallerText("hint", text); }

void InstallerProgressReset(boot::GameManager& gm) {
  if (engine::Image* image = FillImage(gm)) image->fillAmount = 0;
  gm.SetInstallerText("progress/Text", "");
  gm.SetInstallerText("hint", "");
}

void InstallerProgressBar(boot::GameManager& gm, float downloadPercent) {
  if (engine::Image* image = FillImage(gm)) image->fillAmount = downloadPercent;
  gm.SetInstallerText("progress/Text", PercentText(downloadPercent));
}

void InstallerProgressShow(boot::GameManager& gm, const std::string& downloadName, float downloadSize,
                           float downloadProgress, float downloadSpeed) {
  Hint(gm, fmt::format("{}更新{}MB, 下载速度{}MB/S", downloadName, FormatN2(downloadSize * kMB * kMB),
                       FormatN2(downloadSpeed * kMB * kMB)));
  InstallerProgressBar(gm, downloadProgress);
}

void InstallerProgressSpeed(boot::GameManager& gm, const std::string& downloadName, std::int64_t downloadSize,
                            std::int64_t downloadSpeed) {
  Hint(gm, fmt::format("{} 更新{}MB 下载速度{}MB/S", downloadName, Byte2MB(downloadSize), Byte2MB(downloadSpeed)));
}

void CountInstallerStep(boot::GameManager& gm) {
  gm.installerStepCounter += 1;
  // Cast before dividing, since int division would drop the fraction: step 1 of 4 gives 0.25 and
  // shows 25%.
  InstallerProgressBar(gm, static_cast<float>(gm.installerStepCounter) / static_cast<float>(gm.installerStepCount));
}

}  // namespace installer
