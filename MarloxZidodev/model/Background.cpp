#include "model/Background.h"

#include <pthread.h>

#include <thread>

#include "model/MainThread.h"

namespace marlox::zidodev {

void runInBackground(std::string name, std::function<void()> work) {
    std::thread([name = std::move(name), work = std::move(work)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        try {
            work();
        } catch (...) {
        }
    }).detach();
}

void postToMain(std::function<void()> call) {
    MainThread::postToApplication(std::move(call));
}

}  // namespace marlox::zidodev
