// The page's one style sheet: import once from the page entry, before any component.
import './fonts';
import './tokens.css';
import './base.css';
import './motion.css';

export { BREAKPOINTS } from './breakpoints';
export { prefersReducedMotion } from './motion';
export { DRAG_REGION_ATTR, installDragRegions, isDragStart } from './dragRegions';
