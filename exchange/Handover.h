#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Work in two halves that take about as long as each other (reading a file and storing what it
// holds; reading the book and writing a file) done at once: one half on a thread of its own,
// batches handed to the caller's thread, which does the other. Only a few batches are ever
// waiting, so memory stays that of a few batches whatever the size of the work.
template <class Batch> class Handover {
public:
    // On the producing thread; false once the taking side has stopped. A batch already taken
    // comes back in *reuse (else it is left as it is): its room is used again, and what it
    // held is freed by the thread that allocated it, which is fastest.
    bool put(Batch&& batch, Batch* reuse)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_full.size() < kWaiting || m_stopped; });
        if (m_stopped)
            return false;
        m_full.push_back(std::move(batch));
        m_ready.notify_one();
        if (!m_spent.empty()) {
            *reuse = std::move(m_spent.front());
            m_spent.pop_front();
        }
        return true;
    }
    void finish()
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.notify_one();
    }
    // On the taking thread; false when everything has been taken.
    bool get(Batch* batch)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_full.empty() || m_finished; });
        if (m_full.empty())
            return false;
        *batch = std::move(m_full.front());
        m_full.pop_front();
        m_room.notify_one();
        return true;
    }
    void giveBack(Batch&& batch)
    {
        const std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(batch));
    }
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_room.notify_one();
    }

private:
    static constexpr size_t kWaiting = 2;
    std::mutex m_mutex;
    std::condition_variable m_room, m_ready;
    std::deque<Batch> m_full, m_spent;
    bool m_finished = false;
    bool m_stopped = false;
};

// Runs produce(handover) on a thread of its own and take(batch) on the caller's for each batch
// it puts, in order, until take returns false or everything is taken; returns once the
// producer has ended.
template <class Batch, class Produce, class Take> void handOver(Produce&& produce, Take&& take)
{
    Handover<Batch> handover;
    std::thread producer([&] {
        produce(handover);
        handover.finish();
    });
    struct Join {
        Handover<Batch>& h;
        std::thread& t;
        ~Join()
        {
            h.stop();
            t.join();
        }
    } join{handover, producer};
    Batch batch;
    while (handover.get(&batch)) {
        const bool more = take(batch);
        handover.giveBack(std::move(batch));
        if (!more)
            return;
    }
}
