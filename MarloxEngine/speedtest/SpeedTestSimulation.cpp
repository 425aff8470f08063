#include "speedtest/SpeedTestSimulation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "media/SpeedTestAnalysis.h"

namespace marlox::SpeedTest {
namespace {

double ripple(const SimulatedCard& card, std::int64_t k) {
    const auto x = static_cast<double>(k);
    return 1 + card.wobble * (0.6 * std::sin(1.7 * x) + 0.4 * std::sin(0.37 * x));
}

Moment after(Moment start, double seconds) { return start + std::chrono::duration<double>(seconds); }

}  // namespace

Simulation simulate(const SimulatedCard& card, const Target& target, const Plan& plan, Moment startedAt,
                    SimulationCut cut, double interval) {
    Simulation sim;
    Result& r = sim.result;
    r.target = target;
    r.startedAt = startedAt;
    r.plannedBytesPerDirection = plan.bytesPerDirection;
    r.length = plan.length;

    // The write.
    std::int64_t i = 0, written = 0;
    double elapsed = 0, cliffTime = 0, lastRate = 0;
    bool inBurst = true;
    std::vector<Sample> writes;
    std::optional<WriteStop> stop;
    const auto writeCurve = [&] { return Curve{Direction::write, writes, written, elapsed, std::nullopt, std::nullopt}; };
    for (;;) {
        if (inBurst && written >= card.cacheBytes) {
            cliffTime = elapsed;
            inBurst = false;
        }
        double base = written < card.cacheBytes ? card.writeBurst : card.writeSustained;
        if (!inBurst) base *= std::max(0.2, 1 - card.writeDeclinePerMinute * (elapsed - cliffTime) / 60);
        lastRate = base * ripple(card, i);
        const auto bytes = static_cast<std::int64_t>(interval * lastRate);
        const std::int64_t uncapped = written + bytes;
        written = std::min(uncapped, plan.bytesPerDirection);
        elapsed += interval;
        writes.push_back({elapsed, lastRate, written});
        const bool cancel = cut.kind == SimulationCut::Kind::cancelWriteAt && elapsed >= cut.seconds;
        if (cancel || (cut.kind == SimulationCut::Kind::writeAt && elapsed >= cut.seconds)) {
            r.write = writeCurve();
            r.completion = Completion::canceled;
            r.finishedAt = after(startedAt, elapsed);
            sim.writeSamples = writes;
            if (!cancel)
                sim.progress = Progress{Direction::write, written, plan.bytesPerDirection, lastRate, writes, elapsed, 1, std::nullopt};
            return sim;
        }
        if (uncapped >= plan.bytesPerDirection) stop = WriteStop::sizeLimit;
        else if (elapsed >= plan.writeSecondsCap) stop = WriteStop::timeLimit;
        else if (plan.stopsAtCliff)
            if (const auto edge = cliffEdge(writes); edge && elapsed >= minimumSteadyStateSeconds &&
                                                   elapsed - edge->at >= postCliffTailSeconds &&
                                                   plan.bytesPerDirection >= readFileMinimumBytes && written >= readFileMinimumBytes)
                stop = WriteStop::cacheCliffAndTail;
        if (stop) break;
        ++i;
    }
    r.write = writeCurve();
    r.writeStop = stop;
    sim.writeSamples = writes;

    // The read, over the `written` bytes of the file.
    std::int64_t k = 0, total = 0, position = 0, pass = 1;
    double readElapsed = 0, readRate = 0;
    std::vector<Sample> reads;
    bool atPassEnd = written < 1;
    const bool cutMidRead = cut.kind == SimulationCut::Kind::readAt;
    // With nothing written no pass can move a byte or take time, so the read would never reach
    // its caps: it ends before it begins.
    if (plan.readSecondsCap > 0 && written >= 1) {
        for (;;) {
            if (readElapsed >= plan.readMinimumSeconds) {
                if (plan.readBytesCap && total >= *plan.readBytesCap) break;
                if (plan.readStopsAtPassEnd && atPassEnd) break;
            }
            if (atPassEnd) {
                ++pass;
                position = 0;
            }
            const double base = card.readOpening && total < card.readOpeningBytes ? *card.readOpening : card.readRate;
            readRate = base * ripple(card, k + 7);
            const auto bytes = static_cast<std::int64_t>(interval * readRate);
            const std::int64_t chunk = std::min(written - position, bytes);
            const double duration = bytes >= 1 ? interval * static_cast<double>(chunk) / static_cast<double>(bytes) : interval;
            total += chunk;
            position += chunk;
            readElapsed += duration;
            reads.push_back({readElapsed, readRate, total});
            if (cutMidRead && readElapsed >= cut.seconds) {
                r.read = Curve{Direction::read, reads, total, readElapsed, pass, written};
                r.completion = Completion::canceled;
                r.finishedAt = after(startedAt, elapsed + readElapsed);
                sim.progress = Progress{Direction::read, total, plan.readBytesCap.value_or(written), readRate, reads,
                                        readElapsed, pass, written};
                return sim;
            }
            if (readElapsed >= plan.readSecondsCap) break;
            atPassEnd = position >= written;
            ++k;
        }
    }
    r.read = Curve{Direction::read, reads, total, readElapsed, pass, written};
    r.completion = Completion::completed;
    r.finishedAt = after(startedAt, elapsed + readElapsed);
    return sim;
}

}  // namespace marlox::SpeedTest
