// A chosen folder, whole in its tooltip, with the button that picks another.
export function FolderRow({ path, onChange }: { path: string; onChange: () => void }) {
  return (
    <div className="install-path-row">
      <span className="install-path selectable" title={path}>
        {path}
      </span>
      <button type="button" className="btn-grey" onClick={onChange}>
        Change Folder
      </button>
    </div>
  );
}
