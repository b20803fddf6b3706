// The installer screen's display operations: progress bar and percentage, hint
// texts for downloads, and the megabyte texts they use. Each finds its child of
// "Canvas/Installer" by name; a missing screen or child is skipped.
//
// Thread safety: main thread only (Byte2MB and the formatters: any thread).
#pragma once

#include <cstdint>
#include <string>

namespace boot {
class GameManager;
}

namespace installer {

// bytes × 1/1024 × 1/1024 in single precision with two decimals ("1.00").
std::string Byte2MB(std::int64_t bytes);
// "存储空间不足, 需要{0}MB" with the shortfall through Byte2MB, never shown as 0.00.
std::string StorageHint(std::int64_t shortBytes);
// A single-precision value with two decimals and thousands separators ("1,234.50").
std::string FormatN2(float value);
// floor(p × 100) as a whole number followed by "%" (NaN and negatives show 0%).
std::string PercentText(float p);

// Fill 0, percentage and hint empty.
void InstallerProgressReset(boot::GameManager& gm);
// Fill p and the percentage text.
void InstallerProgressBar(boot::GameManager& gm, float downloadPercent);
// "{0}更新{1:N2}MB, 下载速度{2:N2}MB/S", then the bar at `downloadProgress`.
void InstallerProgressShow(boot::GameManager& gm, const std::string& downloadName, float downloadSize,
                           float downloadProgress, float downloadSpeed);
// "{0} 更新{1}MB 下载速度{2}MB/S" with both counts through Byte2MB.
void InstallerProgressSpeed(boot::GameManager& gm, const std::string& downloadName, std::int64_t downloadSize,
                            std::int64_t downloadSpeed);
// Sets the hint text.
void Hint(boot::GameManager& gm, const std::string& text);
// Adds one version-check step and shows counter ÷ count.
void CountInstallerStep(boot::GameManager& gm);

}  // namespace installer
