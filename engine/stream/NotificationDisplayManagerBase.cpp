#include "engine/stream/NotificationDisplayManagerBase.h"

#include "engine/input/InputStateSlots.h"

namespace qel {

namespace {

NotificationDisplayManagerBase* s_installedNotificationManager = nullptr;

} // namespace

NotificationDisplayManagerBase::~NotificationDisplayManagerBase() {
    DismissAll(true);
    m_queue.clear();
    m_current.reset();
}

int32_t NotificationDisplayManagerBase::Post(int32_t kind, int32_t context, AnswerDelegate* answer,
                                             uint32_t flags, const char* text, uint8_t flagArgument,
                                             int64_t argument) {
    ++m_idCounter;
    auto record = std::make_unique<Notification>();
    record->context = context;
    record->kind = kind;
    record->id = int32_t(m_idCounter);
    record->answerDelegate = answer;
    record->flags = flags == 0 ? 1u : flags;
    record->text = text != nullptr ? std::string(text).substr(0, TextSize - 1) : std::string();
    record->flagArgument = flagArgument;
    record->argument = argument;
    record->postValue = DefaultPostValue;
    record->savedInputWord = GetInputStateSlot(SavedInputWord);
    SetInputStateSlot(SavedInputWord, -1);
    const int32_t id = record->id;
    m_queue.push_back(std::move(record));
    return id;
}

bool NotificationDisplayManagerBase::IsPending(int32_t id) const {
    if (m_current != nullptr && m_current->id == id) {
        return true;
    }
    for (const auto& record : m_queue) {
        if (record->id == id) {
            return true;
        }
    }
    return false;
}

NotificationDisplayManagerBase::Notification* NotificationDisplayManagerBase::ShowNext() {
    if (m_current == nullptr && !m_queue.empty()) {
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
    }
    return m_current.get();
}

void NotificationDisplayManagerBase::RestoreInputWord(const Notification& record) const {
    if (!record.closing && !record.displaced && !IsInputStateHeld()) {
        SetInputStateSlot(SavedInputWord, record.savedInputWord);
    }
}

int32_t NotificationDisplayManagerBase::Requeue(const Notification& record) {
    ++m_idCounter;
    m_queue.push_front(std::make_unique<Notification>(record));
    return record.id;
}

void NotificationDisplayManagerBase::Update(float frameMs) {
    if (!m_enabled) {
        return;
    }
    if (m_closeTimer > 0.0f) {
        m_closeTimer -= frameMs * 0.001f;
        if (m_closeTimer < 0.0f) {
            m_closeTimer = 0.0f;
        }
    }
    if (m_current == nullptr || !m_current->closing) {
        return;
    }
    if ((m_current->flags & Flag_AnswerAtOnce) != 0) {
        InvokeAnswer();
    }
    if (m_closeTimer <= 0.0f) {
        HideDialog(false);
        InvokeAnswer();
        DismissAll(false);
    }
}

bool NotificationDisplayManagerBase::CloseCurrent(bool deleteRecord, bool purge) {
    if (purge) {
        m_queue.remove_if(
            [](const std::unique_ptr<Notification>& record) { return (record->flags & Flag_Purge) != 0; });
        if (m_current != nullptr && (m_current->flags & Flag_Purge) == 0) {
            Requeue(*m_current);
        }
    }
    if (m_current == nullptr) {
        return false;
    }
    if (deleteRecord) {
        RestoreInputWord(*m_current);
        m_current.reset();
        return true;
    }
    if (m_current->closing) {
        return false;
    }
    RestoreInputWord(*m_current);
    m_current->closing = true;
    m_closeTimer = CloseDelaySeconds;
    return true;
}

bool NotificationDisplayManagerBase::DismissAll(bool purgeQueue) {
    bool closed = false;
    if (m_current != nullptr && !(!m_current->closing && (m_current->flags & Flag_Stay) != 0)) {
        closed = CloseCurrent(true, false);
    }
    if (purgeQueue) {
        m_queue.remove_if([](const std::unique_ptr<Notification>& record) {
            return !(!record->closing && (record->flags & Flag_Stay) != 0);
        });
    }
    return closed;
}

void NotificationDisplayManagerBase::Dismiss(int32_t id, int32_t context) {
    auto matches = [&](const Notification& record) {
        return record.id == id && (context < 0 || record.context == context);
    };
    if (m_current != nullptr && matches(*m_current)) {
        CloseCurrent(true, false);
    }
    m_queue.remove_if([&](const std::unique_ptr<Notification>& record) { return matches(*record); });
}

void NotificationDisplayManagerBase::OnAnswer(int32_t answer, int32_t context, bool close) {
    if (m_closeTimer > 0.0f) {
        return;
    }
    if (m_current != nullptr) {
        m_current->answer = answer;
        m_current->context = context;
    }
    if (close) {
        CloseCurrent(false, false);
    } else {
        InvokeAnswer();
    }
}

void NotificationDisplayManagerBase::InvokeAnswer() {
    if (m_current == nullptr) {
        return;
    }
    const bool atOnce = (m_current->flags & Flag_AnswerAtOnce) != 0;
    if (m_closeTimer > 0.0f && !atOnce) {
        return;
    }
    if (AnswerDelegate* answer = m_current->answerDelegate) {
        if (atOnce) {
            m_current->answerDelegate = nullptr;
        }
        answer->Invoke(m_current->answer, m_current->context);
    }
}

NotificationDisplayManagerBase* GetNotificationDisplayManager() {
    static NotificationDisplayManagerBase base;
    return s_installedNotificationManager != nullptr ? s_installedNotificationManager : &base;
}

void SetNotificationDisplayManager(NotificationDisplayManagerBase* manager) {
    s_installedNotificationManager = manager;
}

} // namespace qel
