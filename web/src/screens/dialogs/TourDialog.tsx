// Four steps through the launcher.
import { useState } from 'react';
import { MODAL_HEADING_ID } from '../../ui';

export const TOUR_STEPS: ReadonlyArray<{ title: string; body: string }> = [
  { title: 'Your games', body: 'Every game you have access to sits in the bar at the top. Click one to open its page.' },
  {
    title: 'Install and play',
    body: 'Bottom left on a game page: install, update and play. The gear next to the button has repair, uninstall and game settings.',
  },
  { title: 'Friends', body: 'Your friends are on the right. On a game page they show the icon they use in that game.' },
  { title: 'Your account', body: 'Click your name top right to set your status or open your account settings.' },
];

export function TourDialog({ close }: { close: () => void }) {
  const [i, setI] = useState(0);
  const step = TOUR_STEPS[i];
  const last = i === TOUR_STEPS.length - 1;
  return (
    <div className="tour-dialog">
      <span className="tour-counter">
        {i + 1} / {TOUR_STEPS.length}
      </span>
      <h2 id={MODAL_HEADING_ID}>{step.title}</h2>
      <p>{step.body}</p>
      <div className="dialog-buttons">
        {i > 0 ? (
          <button type="button" className="btn-grey" onClick={() => setI(i - 1)}>
            Back
          </button>
        ) : null}
        {last ? (
          <button type="button" className="btn-orange" onClick={close}>
            Done
          </button>
        ) : (
          <button type="button" className="btn-orange" onClick={() => setI(i + 1)}>
            Next
          </button>
        )}
      </div>
    </div>
  );
}
