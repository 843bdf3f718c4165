#pragma once

#include <QLabel>
#include <cstdint>

#include "serial/link_counters.h"
#include "serial/link_observer.h"

namespace serial {

class LinkEngine;

// The statistics panel: shows the link's counters in their labels as the engine tells
// they change.
class Statistics {
public:
    struct Labels {
        QLabel& send;
        QLabel& read;
        QLabel& minGap;
        QLabel& maxGap;
        QLabel& byteTotals;
    };
    Statistics(const Labels& labels, LinkEngine& engine);

    static constexpr std::int32_t kNoGapYet = LinkCounters::kNoGapYet;

    // Back to "nothing measured". The byte totals are not part of it.
    void reset();
    // The engine's counters have changed.
    void show(const CountersChange& change);

    std::int32_t sendCount() const;
    std::int32_t readCount() const;
    std::int32_t minTimeWaitMs() const;
    std::int32_t maxTimeWaitMs() const;
    std::int32_t txBytesTotal() const;
    std::int32_t rxBytesTotal() const;

private:
    Labels m_labels;
    LinkEngine& m_engine;
};

}  // namespace serial
