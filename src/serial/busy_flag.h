#pragma once

namespace serial {

// Holds a re-entry guard for one call and releases it however the call ends, so that an
// error further down cannot leave the guard set for good.
class BusyFlag {
public:
    explicit BusyFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& m_flag;
};

}  // namespace serial
