#include "jobs/ThreadManager.h"

#include "foundations/iArray.h"

namespace ZUtils {

namespace {
// Created by the first push, deleted when the last entry is popped.
iArray<ThreadManager*>* managerStack = nullptr;
}  // namespace

bool pushThreadManager(ThreadManager* manager) {
    if (!managerStack) {
        managerStack = new (std::nothrow) iArray<ThreadManager*>();
        if (!managerStack) return false;
    }
    if (managerStack->Add(manager)) return true;
    // A failed growth leaves the array empty: the stack is gone either way.
    delete managerStack;
    managerStack = nullptr;
    return false;
}

void popThreadManager() {
    if (!managerStack) return;
    if (managerStack->Count() > 0) managerStack->SetSize(managerStack->Count() - 1);
    if (managerStack->Count() == 0) {
        delete managerStack;
        managerStack = nullptr;
    }
}

ThreadManager* currentThreadManager() {
    if (!managerStack || managerStack->Count() == 0) return nullptr;
    return (*managerStack)[managerStack->Count() - 1];
}

}  // namespace ZUtils
