#include "cli/progress_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace wirehub::cli {
namespace {

/// Long enough to smooth the bursts of a network, short enough to follow a change of pace.
constexpr std::chrono::seconds kRateWindow{3};

constexpr double kUnitStep = 1024;
constexpr std::uint64_t kMinute = 60;
constexpr std::uint64_t kHour = 60 * kMinute;
constexpr std::uint64_t kPercent = 100;

}  // namespace

std::string ProgressLine::Update(const HttpProgressInfo& progress, Clock::time_point now, std::size_t columns) {
    const std::string sent = m_sent.Update(progress.bytesSent, progress.bytesToSend, now);
    const std::string received = m_received.Update(progress.bytesReceived, progress.bytesToReceive, now);
    std::string line = sent.empty() || received.empty() ? sent + received : sent + "; " + received;
    // The line is ASCII: a byte a column.
    line.resize(std::min(line.size(), columns == 0 ? 0 : columns - 1));
    return line;
}

std::string ProgressLine::Direction::Update(std::uint64_t done, std::uint64_t total, Clock::time_point now) {
    if (done == 0)
        return {};
    // A redirect or a new attempt counts from 0 again.
    if (!m_samples.empty() && done < m_samples.back().bytes)
        m_samples.clear();
    // The oldest sample kept is the last one before the window, so that the rate spans the whole window.
    m_samples.push_back({now, done});
    while (m_samples.size() > 2 && now - m_samples[1].time >= kRateWindow)
        m_samples.pop_front();

    std::string text = std::string(m_name) + ' ' + FormatBytes(static_cast<double>(done));
    if (total != 0) {
        text += " of " + FormatBytes(static_cast<double>(total)) + " (" +
                std::to_string(std::min(done, total) * kPercent / total) + "%)";
    }
    const Sample& first = m_samples.front();
    const std::chrono::duration<double> elapsed = now - first.time;
    if (elapsed.count() <= 0 || (total != 0 && done >= total))
        return text;
    const double rate = static_cast<double>(done - first.bytes) / elapsed.count();
    text += ", " + FormatBytes(rate) + "/s";
    if (total > done && rate > 0)
        text += ", " +
                FormatDuration(static_cast<std::uint64_t>(std::llround(static_cast<double>(total - done) / rate))) +
                " left";
    return text;
}

std::string FormatBytes(double bytes) {
    static constexpr std::array kUnits = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < kUnitStep)
        return std::to_string(static_cast<std::uint64_t>(bytes)) + " B";
    // A value that would round up to 1024.0 is shown in the next unit.
    const auto shownAsStep = [](double value) { return std::round(value * 10) >= kUnitStep * 10; };
    std::size_t unit = 0;
    for (bytes /= kUnitStep; shownAsStep(bytes) && unit + 1 < kUnits.size(); bytes /= kUnitStep)
        ++unit;
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %s", bytes, kUnits[unit]);
    return text;
}

std::string FormatDuration(std::uint64_t seconds) {
    if (seconds < kMinute)
        return std::to_string(seconds) + " s";
    if (seconds < kHour)
        return std::to_string(seconds / kMinute) + " min " + std::to_string(seconds % kMinute) + " s";
    return std::to_string(seconds / kHour) + " h " + std::to_string(seconds % kHour / kMinute) + " min";
}

}  // namespace wirehub::cli
