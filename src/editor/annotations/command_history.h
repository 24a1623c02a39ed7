#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "app/geometry.h"
#include "editor/annotations/annotation.h"

namespace tesselora::editor {

// One undoable change to the editor's annotations. Commands run only through CommandHistory,
// strictly in stack order.
class ICommand {
public:
    virtual ~ICommand() = default;
    virtual void Execute() = 0;
    virtual void Undo() = 0;
};

// The undo and redo stacks. The undo stack never holds more than maxDepth commands; dropping a
// command destroys whatever annotation it owns.
class CommandHistory {
public:
    explicit CommandHistory(size_t maxDepth);
    ~CommandHistory();

    CommandHistory(const CommandHistory&) = delete;
    CommandHistory& operator=(const CommandHistory&) = delete;

    // Runs the command, keeps it for undo and drops everything that could have been redone.
    // A null command does nothing.
    void PushAndExecute(std::unique_ptr<ICommand> command);
    void Undo();
    void Redo();
    // Drops both stacks without calling m_onChanged.
    void Clear();
    // Forgets the newest undoable command without undoing it, for a change its maker has already
    // taken back itself (a new text that ended empty and left the list): undo must not find it
    // and redo must not bring it back. Does not call m_onChanged.
    void DiscardLast();
    bool CanUndo() const { return !m_undoStack.empty(); }
    bool CanRedo() const { return !m_redoStack.empty(); }

    size_t UndoDepth() const { return m_undoStack.size(); }
    size_t RedoDepth() const { return m_redoStack.size(); }

    // Called after every push, undo and redo that did something.
    std::function<void()> m_onChanged;

private:
    void NotifyChanged();

    size_t m_maxDepth;
    std::vector<std::unique_ptr<ICommand>> m_undoStack;
    std::vector<std::unique_ptr<ICommand>> m_redoStack;
};

// Puts an annotation at the end of the list. While undone, the command owns it.
class AddAnnotationCommand : public ICommand {
public:
    AddAnnotationCommand(AnnotationList& annotations, std::unique_ptr<Annotation> annotation);
    void Execute() override;
    void Undo() override;

    // The annotation while it is outside the list, else null.
    const Annotation* Held() const { return m_annotation.get(); }

private:
    AnnotationList* m_annotations;
    std::unique_ptr<Annotation> m_annotation;
    size_t m_index = 0;
};

// Takes the annotation at an index out of the list. While executed, the command owns it.
class DeleteAnnotationCommand : public ICommand {
public:
    DeleteAnnotationCommand(AnnotationList& annotations, size_t index);
    void Execute() override;
    void Undo() override;

    const Annotation* Held() const { return m_annotation.get(); }

private:
    AnnotationList* m_annotations;
    std::unique_ptr<Annotation> m_annotation;
    size_t m_index;
};

// Moves annotations by an offset; null targets are skipped. Never owns.
class MoveAnnotationCommand : public ICommand {
public:
    MoveAnnotationCommand(std::vector<Annotation*> targets, float dx, float dy);
    MoveAnnotationCommand(Annotation* target, float dx, float dy);
    void Execute() override;
    void Undo() override;

private:
    std::vector<Annotation*> m_targets;
    float m_dx;
    float m_dy;
};

// Sets the new rectangle on Execute and the old one on Undo (through SetRect, so a kind that
// cannot be resized is left alone). Never owns.
class ResizeAnnotationCommand : public ICommand {
public:
    ResizeAnnotationCommand(Annotation* target, const Rect2F& oldRect, const Rect2F& newRect);
    void Execute() override;
    void Undo() override;

private:
    Annotation* m_target;
    Rect2F m_oldRect;
    Rect2F m_newRect;
};

}  // namespace tesselora::editor
