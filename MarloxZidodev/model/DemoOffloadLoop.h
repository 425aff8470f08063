#pragma once
// The headless API mode's sample offload: once a second, when the model lists volumes and the
// queue is empty or wholly finished, it clears the queue and offloads the two sample cards to
// the two sample drives again, so the status and the dashboard always show work in progress.
// Refusals are not reported; the next tick tries again. Main thread only.
#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

namespace marlox::zidodev {

class AppModel;

class DemoOffloadLoop : public QObject {
    Q_OBJECT
public:
    // Volume names of the demo data.
    static const std::vector<std::string>& sampleSources();
    static const std::vector<std::string>& sampleDestinations();

    explicit DemoOffloadLoop(AppModel& model, QObject* parent = nullptr);
    void start();
    // One tick, as the timer runs it.
    void step();

private:
    void seed();

    AppModel& model_;
    QTimer timer_;
    bool seeding_ = false;  // a start still probing its destinations must not be seeded twice
};

}  // namespace marlox::zidodev
