// The notification display manager: the queue of the game's modal notifications (messages, yes/no
// questions), the one record on screen, a short close delay after an answer, and the answer delegates.
//
// The manager owns its records; the answer delegates are the posters' (not owned, they must outlive the
// record or be dismissed with it). Posting saves input state word 17 in the record and sets it to -1;
// deleting a record that was neither closing nor displaced restores it. The game's own manager derives
// from this base and decides which queued record to show (ShowNext is the base's plain oldest-first
// choice). One manager serves the process (GetNotificationDisplayManager): the base instance unless the
// game installs its own. Main thread only; nothing is locked.
#pragma once

#include "engine/core/container/Callback.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace qel {

class NotificationDisplayManagerBase {
public:
    using AnswerDelegate = CallbackBase2P<void, int32_t, int32_t>; // (answer, context)

    static constexpr int32_t Kind_Message = 1;
    static constexpr int32_t Kind_Question = 2;
    // Flag bits the base reads.
    static constexpr uint32_t Flag_AnswerAtOnce = 0x40; // the delegate runs at the answer, once
    static constexpr uint32_t Flag_Stay = 0x80;         // survives DismissAll while it is not closing
    static constexpr uint32_t Flag_Purge = 0x100;       // dropped by CloseCurrent with purge
    static constexpr uint32_t TextSize = 1024;
    static constexpr uint32_t SavedInputWord = 17;
    static constexpr int32_t DefaultPostValue = 17;
    static constexpr int32_t DefaultWidgetType = 29;
    static constexpr float CloseDelaySeconds = 0.25f;

    struct Notification {
        int32_t context = -1;
        int32_t kind = 0;
        int32_t id = -1;
        uint32_t flags = 0;
        int32_t answer = -1;
        AnswerDelegate* answerDelegate = nullptr;
        bool closing = false;
        bool displaced = false;
        std::string text;
        uint8_t flagArgument = 0;
        int64_t argument = -1;
        int32_t widgetType = DefaultWidgetType;
        int32_t postValue = DefaultPostValue;
        int32_t savedInputWord = -1;
    };

    NotificationDisplayManagerBase() = default;
    // Dismisses everything (DismissAll (true)) and frees the queue.
    virtual ~NotificationDisplayManagerBase();
    NotificationDisplayManagerBase(const NotificationDisplayManagerBase&) = delete;
    NotificationDisplayManagerBase& operator=(const NotificationDisplayManagerBase&) = delete;

    // Queues a record (flags 0 become 1; text cut to 1023 characters) and answers its id.
    int32_t Post(int32_t kind, int32_t context, AnswerDelegate* answer, uint32_t flags, const char* text,
                 uint8_t flagArgument, int64_t argument);
    // A message with acknowledgement (kind 1) and a yes/no question (kind 2).
    int32_t ShowMessage(int32_t context, AnswerDelegate* answer, uint32_t flags, const char* text,
                        uint8_t flagArgument, int64_t argument) {
        return Post(Kind_Message, context, answer, flags, text, flagArgument, argument);
    }
    int32_t ShowQuestion(int32_t context, AnswerDelegate* answer, uint32_t flags, const char* text,
                         uint8_t flagArgument, int64_t argument) {
        return Post(Kind_Question, context, answer, flags, text, flagArgument, argument);
    }

    // True while the record with the id is queued or on screen.
    bool IsPending(int32_t id) const;
    bool IsShowing(int32_t id) const { return IsPending(id); }

    // Makes the oldest queued record current when none is; answers the current record (or null).
    Notification* ShowNext();
    const Notification* GetCurrent() const { return m_current.get(); }
    uint32_t GetQueuedCount() const { return uint32_t(m_queue.size()); }

    // Per frame: runs the close delay (frame time in milliseconds) and, when it ends, hides the dialog,
    // calls the answer and removes the record.
    virtual void Update(float frameMs);
    // Closes the current record: with deleteRecord at once, else it starts closing (the close delay).
    // With purge, queued records with Flag_Purge go first and a current record without it is put back at
    // the front of the queue. False when there was nothing to close.
    virtual bool CloseCurrent(bool deleteRecord, bool purge);
    // Closes the current record unless it stays (Flag_Stay, not closing); with purgeQueue also deletes
    // every queued record that does not stay. Answers whether the current record was closed.
    virtual bool DismissAll(bool purgeQueue);
    // The same, under the name the game shell's callers use.
    bool Clear(bool all) { return DismissAll(all); }
    // Removes the record with the id (current and queued) whose context matches; a negative context
    // matches any.
    virtual void Dismiss(int32_t id, int32_t context);
    // The player's answer to the current record; ignored during the close delay. With close the record
    // starts closing and its delegate runs when the delay ends; otherwise the delegate runs now.
    virtual void OnAnswer(int32_t answer, int32_t context, bool close);
    // Calls the current record's delegate with (answer, context) (during the close delay only for a
    // record with Flag_AnswerAtOnce, whose delegate is then dropped).
    virtual void InvokeAnswer();
    virtual bool IsInputStateHeld() const { return false; }
    virtual void HideDialog(bool /*immediate*/) {}

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    float GetCloseTimer() const { return m_closeTimer; }

protected:
    void RestoreInputWord(const Notification& record) const;
    // Puts a copy of the record (keeping its id) at the front of the queue; answers its id.
    int32_t Requeue(const Notification& record);

    std::list<std::unique_ptr<Notification>> m_queue;
    std::unique_ptr<Notification> m_current;
    float m_closeTimer = 0.0f;
    bool m_enabled = true;
    uint32_t m_idCounter = 0;
};

// The process's manager: the one the game installed, else a base instance.
NotificationDisplayManagerBase* GetNotificationDisplayManager();
// Installs the game's manager (null goes back to the base instance); the caller keeps ownership.
void SetNotificationDisplayManager(NotificationDisplayManagerBase* manager);

} // namespace qel
