import { describe, expect, it } from 'vitest';
import { createApp, h, nextTick, reactive } from 'vue';
import OverlayToast from './OverlayToast.vue';

describe('the overlay toast', () => {
  it('is gone at once while the screen is read, also when it was fading out', async () => {
    const props = reactive({
      toast: { text: 'Pen', tool: null, color: null, width: null },
      visible: true,
      suspended: false,
    });
    const host = document.createElement('div');
    document.body.append(host);
    const app = createApp({ render: () => h(OverlayToast, props) });
    app.mount(host);
    const toast = () => host.querySelector<HTMLElement>('.overlay-toast');
    const shown = () => {
      for (let at = toast(); at && at !== host; at = at.parentElement)
        if (at.style.display === 'none') return false;
      return toast() !== null;
    };
    expect(shown()).toBe(true);
    props.visible = false;
    props.suspended = true;
    await nextTick();
    expect(shown()).toBe(false);
    props.suspended = false;
    props.visible = true;
    await nextTick();
    expect(shown()).toBe(true);
    app.unmount();
    host.remove();
  });
});
