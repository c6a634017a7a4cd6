#pragma once

#include "qxsdk/infra/Function.h"
#include "support/Environment.h"

#include <mutex>
#include <vector>

/// A subscriber that keeps what it is given. Subscriptions outlive a test, so its callback shares the records.
template <typename Record>
class Recorder {
public:
    Korva::Infra::TFunction1<void, const Record&> proc() const { return {&Records::add, m_records}; }

    std::vector<Record> records() const
    {
        const std::lock_guard lock(m_records->mutex);
        return m_records->list;
    }

    bool receives(size_t count) const
    {
        return eventually([&] { return records().size() >= count; });
    }

private:
    struct Records {
        void add(const Record& record)
        {
            const std::lock_guard lock(mutex);
            list.push_back(record);
        }

        std::mutex mutex;
        std::vector<Record> list;
    };

    const Korva::Memory::TSharedPtr<Records> m_records = Korva::Memory::makeShared<Records>();
};
