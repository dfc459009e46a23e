#pragma once

// Writes a tone into the Pulse test server's pipe microphone in real time until destroyed, so a
// benchmark's recording hears a voice at the pace a person speaks.

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

class PipeMicrophone {
public:
    explicit PipeMicrophone(const QString &fifo)
        : m_thread([this, fifo] {
              QFile file(fifo);
              if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                  return;
              std::vector<float> block(4800);
              qint64 frame = 0;
              auto next = std::chrono::steady_clock::now();
              while (!m_stop.load()) {
                  for (float &x : block)
                      x = 0.3f * float(std::sin(2 * M_PI * 440 * double(frame++) / 48000));
                  file.write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * sizeof(float)));
                  next += std::chrono::milliseconds(100);
                  std::this_thread::sleep_until(next);
              }
          })
    {
    }
    ~PipeMicrophone()
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
