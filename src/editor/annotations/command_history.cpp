/*
 * Keeps undoable edits as owned commands in two vectors used as stacks, the newest at the back.
 * PushAndExecute runs a command and starts a fresh branch; Undo and Redo move the newest command
 * across and run its Undo or Execute; each of the three reports through m_onChanged. Add and
 * Delete commands pass an annotation's unique_ptr between the AnnotationList and themselves, while
 * Move and Resize hold raw pointers whose targets must outlive them on the stacks.
 */
#include "editor/annotations/command_history.h"

#include <utility>

namespace tesselora::editor {

CommandHistory::CommandHistory(size_t maxDepth) : m_maxDepth(maxDepth) {}

CommandHistory::~CommandHistory() {
    // Newer commands first: an undone add may own an annotation that older commands name.
    m_redoStack.clear();
    m_undoStack.clear();
}

void CommandHistory::PushAndExecute(std::unique_ptr<ICommand> command) {
    if (!command) {
        return;
    }
    // The command runs before it is stored, so it is only kept once it has been applied.
    command->Execute();
    m_undoStack.push_back(std::move(command));
    m_redoStack.clear();
    if (m_undoStack.size() > m_maxDepth) {
        // The oldest command leaves from the front; with maxDepth 0 each pushed command is
        // destroyed right after it runs.
        m_undoStack.erase(m_undoStack.begin());
    }
    NotifyChanged();
}

void CommandHistory::Undo() {
    if (m_undoStack.empty()) {
        return;
    }
    // Taken off the stack before its Undo runs, so the stack holds only commands in the matching
    // state.
    std::unique_ptr<ICommand> command = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    command->Undo();
    m_redoStack.push_back(std::move(command));
    NotifyChanged();
}

void CommandHistory::Redo() {
    if (m_redoStack.empty()) {
        return;
    }
    std::unique_ptr<ICommand> command = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    command->Execute();
    m_undoStack.push_back(std::move(command));
    NotifyChanged();
}

void CommandHistory::Clear() {
    m_undoStack.clear();
    m_redoStack.clear();
}

void CommandHistory::DiscardLast() {
    if (!m_undoStack.empty()) {
        m_undoStack.pop_back();
    }
}

void CommandHistory::NotifyChanged() {
    if (m_onChanged) {
        m_onChanged();
    }
}

AddAnnotationCommand::AddAnnotationCommand(AnnotationList& annotations, std::unique_ptr<Annotation> annotation)
    : m_annotations(&annotations), m_annotation(std::move(annotation)) {}

void AddAnnotationCommand::Execute() {
    // After a first Execute the annotation belongs to the list and m_annotation is null, so a
    // second Execute without an Undo does nothing.
    if (!m_annotation) {
        return;
    }
    // Undo removes at this index, so it relies on later commands being undone first, which leaves
    // the list as it was right after this Execute.
    m_index = m_annotations->size();
    m_annotations->push_back(std::move(m_annotation));
}

void AddAnnotationCommand::Undo() {
    // An index past the end does nothing and the list keeps the annotation.
    if (m_index >= m_annotations->size()) {
        return;
    }
    m_annotation = std::move((*m_annotations)[m_index]);
    m_annotations->erase(m_annotations->begin() + static_cast<std::ptrdiff_t>(m_index));
}

DeleteAnnotationCommand::DeleteAnnotationCommand(AnnotationList& annotations, size_t index)
    : m_annotations(&annotations), m_index(index) {}

void DeleteAnnotationCommand::Execute() {
    if (m_index >= m_annotations->size()) {
        return;
    }
    m_annotation = std::move((*m_annotations)[m_index]);
    m_annotations->erase(m_annotations->begin() + static_cast<std::ptrdiff_t>(m_index));
}

void DeleteAnnotationCommand::Undo() {
    if (!m_annotation) {
        return;
    }
    // An index equal to the size inserts at the end; one beyond it, after the list has shrunk,
    // appends.
    if (m_index <= m_annotations->size()) {
        m_annotations->insert(m_annotations->begin() + static_cast<std::ptrdiff_t>(m_index), std::move(m_annotation));
    } else {
        m_annotations->push_back(std::move(m_annotation));
    }
}

MoveAnnotationCommand::MoveAnnotationCommand(std::vector<Annotation*> targets, float dx, float dy)
    : m_targets(std::move(targets)), m_dx(dx), m_dy(dy) {}

MoveAnnotationCommand::MoveAnnotationCommand(Annotation* target, float dx, float dy) : m_dx(dx), m_dy(dy) {
    // A null target leaves the list empty, so Execute and Undo do nothing.
    if (target) {
        m_targets.push_back(target);
    }
}

void MoveAnnotationCommand::Execute() {
    for (Annotation* target : m_targets) {
        if (target) {
            target->MoveBy(m_dx, m_dy);
        }
    }
}

void MoveAnnotationCommand::Undo() {
    for (Annotation* target : m_targets) {
        if (target) {
            // Undo moves by the negated offset, relying on MoveBy being a plain shift.
            target->MoveBy(-m_dx, -m_dy);
        }
    }
}

ResizeAnnotationCommand::ResizeAnnotationCommand(Annotation* target, const Rect2F& oldRect, const Rect2F& newRect)
    : m_target(target), m_oldRect(oldRect), m_newRect(newRect) {}

void ResizeAnnotationCommand::Execute() {
    if (m_target) {
        m_target->SetRect(m_newRect);
    }
}

void ResizeAnnotationCommand::Undo() {
    if (m_target) {
        m_target->SetRect(m_oldRect);
    }
}

}  // namespace tesselora::editor
