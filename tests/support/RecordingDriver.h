#pragma once

#include "platform/Driver.h"

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

/// Passes every request to another driver and notes its code. A hook may look at a request first, and answer it in
/// the other driver's place. The last listener given is kept, so that a test can post notifications.
struct RecordingDriver final : Korva::Platform::Driver {
    using Device = Korva::Platform::Device;
    using RequestResult = Korva::Platform::RequestResult;
    using Hook = std::function<std::optional<RequestResult>(uint32_t code, std::span<const uint8_t> in)>;

    struct Recorded final : Device {
        Recorded(RecordingDriver& owner, std::unique_ptr<Device> inner) : driver(owner), device(std::move(inner)) {}
        RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                              std::chrono::milliseconds timeout) override
        {
            {
                const std::lock_guard lock(driver.mutex);
                driver.codes.push_back(code);
                if (driver.hook) {
                    if (const std::optional<RequestResult> answered = driver.hook(code, in))
                        return *answered;
                }
            }
            return device->request(code, in, out, timeout);
        }
        std::shared_ptr<const void> lentMemory() override { return device->lentMemory(); }
        RecordingDriver& driver;
        std::unique_ptr<Device> device;
    };

    explicit RecordingDriver(std::shared_ptr<Driver> wrapped, Hook seen = nullptr)
        : inner(std::move(wrapped)), hook(std::move(seen))
    {}
    std::vector<std::string> list() override { return inner->list(); }
    std::unique_ptr<Device> open(const std::string& name) override
    {
        std::unique_ptr<Device> device = inner->open(name);
        return device ? std::make_unique<Recorded>(*this, std::move(device)) : nullptr;
    }
    void listen(Listener heard) override
    {
        const std::lock_guard lock(mutex);
        listener = std::move(heard);
    }
    std::optional<std::string> version() override { return inner->version(); }

    std::vector<uint32_t> takeCodes()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(codes, {});
    }

    std::shared_ptr<Driver> inner;
    std::mutex mutex; ///< guards all below; held while the hook runs
    std::vector<uint32_t> codes;
    Hook hook;
    Listener listener;
};
