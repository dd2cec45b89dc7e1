/*
 * Holds the style sheet and the script of the HTML view as two raw string constants. They work as
 * a pair: the script toggles the class "open" on a folded run and the style hides or shows its
 * rows, and the script registers a highlight named "line" that the style colours. Both also depend
 * on ids, classes and data attributes in the page's markup, so a name changed in one place has to
 * change in all of them. Raw literals keep the backslashes of the CSS escapes and of the script's
 * regular expressions intact.
 */
#include "presentation/html_page_assets.h"

namespace ostrak {

// Rows of class "more" inside a run are hidden until the run also has class "open". The fold's
// caption is generated content built from data-n and data-to, so it is not part of the text that
// the script indexes by offset. Function headings and folds cannot be selected, which keeps them
// out of copied listing text. Sections and indexes use content-visibility, so off-screen parts may
// have estimated heights until they are laid out; the script allows for this by measuring again
// after it scrolls. Graph edges take their arrowheads from an element with id "arrow", which the
// page has to supply.
const char* const HTML_VIEW_STYLE = R"css(
:root{--fg:#1f2328;--bg:#fdfdfc;--dim:#5d6670;--link:#0b57b0;--sym:#8b3d00;--head:#eef3f8;
--rule:#4a78a8;--hit:#ffe27a;--warn:#b3261e}
*{box-sizing:border-box}
html{scroll-padding-top:4.5em}
body{margin:0;color:var(--fg);background:var(--bg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif}
a{color:var(--link);text-decoration:none}
a:hover{text-decoration:underline}
#bar{position:sticky;top:0;z-index:3;display:flex;flex-wrap:wrap;align-items:center;gap:.3em 1.1em;
padding:.45em 1em;background:#1e2a38;color:#e8edf2}
#bar a{color:#bcd7ff}
#bar .brand{font-weight:700;color:#fff}
#bar .run-name{color:#cfd8e2;font-family:ui-monospace,"DejaVu Sans Mono",monospace;font-size:.9em}
#bar nav{display:flex;flex-wrap:wrap;gap:0 .9em}
.find{position:relative;flex:1 1 16em;max-width:34em;margin-left:auto}
#q{width:100%;font:inherit;padding:.25em .55em;border:1px solid #8aa0b8;border-radius:4px}
#results{position:absolute;right:0;left:0;top:calc(100% + 2px);max-height:70vh;overflow:auto;
background:#fff;color:var(--fg);border:1px solid #b8c4d0;border-radius:4px;box-shadow:0 6px 18px #0003}
#results a{display:block;padding:.2em .6em;color:var(--fg);white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
#results a:hover,#results a.sel{background:#e4eefb;text-decoration:none}
#results .k{display:inline-block;min-width:5.5em;color:var(--dim);font-size:.85em}
#results .n{color:var(--dim);margin-left:.6em}
#results .none{padding:.3em .6em;color:var(--dim)}
main{padding:.4em 1em 50vh}
.summary,.note{color:var(--dim);font-size:.92em}
pre{margin:0;font:13px/16px ui-monospace,"DejaVu Sans Mono","Liberation Mono",monospace;tab-size:8}
pre.l,pre.pa{overflow-x:auto}
pre .b{color:var(--dim)}
pre .w{color:var(--warn)}
pre a.s{color:var(--sym)}
pre :target,td:target{background:var(--hit);outline:2px solid var(--hit)}
::highlight(line){background-color:var(--hit)}
section.fn{content-visibility:auto}
.index{content-visibility:auto;contain-intrinsic-size:auto 2000px}
.fh{user-select:none;-webkit-user-select:none;margin:1.1em 0 .25em;padding:.35em .7em;
background:var(--head);border-left:4px solid var(--rule);border-radius:0 4px 4px 0}
.fh:target{background:#fff4c2}
.fh h2{display:inline;margin:0;font-size:1.05em}
.fh h2 a{color:var(--fg)}
.fh .fd{margin-left:.5em;font-style:italic}
.fh .fm{color:var(--dim);font-size:.88em}
.fh .fc{font-size:.88em;overflow-wrap:anywhere}
.run:not(.open) .more{display:none}
.fold{cursor:pointer;user-select:none;-webkit-user-select:none;color:var(--link)}
.fold::after{content:"  \22EF " attr(data-n) " identical rows, to " attr(data-to) " (click to unfold)"}
.run.open>.fold::after{content:"  \25B4 fold the " attr(data-n) " rows"}
.index{margin-top:2.5em}
.index h2{border-bottom:2px solid var(--rule);padding-bottom:.15em}
.tw{overflow-x:auto}
table{border-collapse:collapse;font-size:.9em}
th,td{padding:.15em .6em;text-align:left;vertical-align:top;border-bottom:1px solid #e3e7ea}
th{background:#e7edf3;cursor:pointer;white-space:nowrap;user-select:none}
th[data-dir="1"]::after{content:" \25B2"}
th[data-dir="-1"]::after{content:" \25BC"}
td:nth-child(4){font-family:ui-monospace,"DejaVu Sans Mono",monospace}
#symbols td:last-child{max-width:50em}
i{color:var(--dim);font-size:.85em}
.gw{overflow:auto;max-height:85vh;border:1px solid #e3e7ea;background:#fff;margin-bottom:1em}
svg.graph{display:block;font:11px ui-monospace,"DejaVu Sans Mono",monospace}
svg.graph rect{fill:#eef3f8;stroke:#4a78a8}
svg.graph a.out rect{fill:#fff;stroke-dasharray:3 2}
svg.graph a:hover rect{fill:#ffe27a}
svg.graph text{fill:#1f2328}
svg.graph .edges line,svg.graph .edges path{stroke:#8a99a8;fill:none;marker-end:url(#arrow)}
svg.defs{position:absolute}
svg.defs path{fill:#8a99a8}
@media (max-width:760px){
body{font-size:14px}
main{padding:.3em .4em 50vh}
pre{font-size:11.5px;line-height:14px}
#bar{gap:.2em .7em;padding:.35em .5em}
.find{flex-basis:100%;max-width:none}
}
)css";

// Runs as soon as it is parsed, so the elements with ids bar, q and results must come before it in
// the page. The arrays F and S are read when a search runs: F rows hold anchor, name, description
// and a key compared with the upper-cased query, S rows hold anchor, name and bank. A fold toggles
// its direct parent, so it must be an immediate child of its run. Copying opens the closed runs
// that the selection touches, reads the text and closes them again, because hidden rows would
// otherwise be missing from the clipboard.
const char* const HTML_VIEW_SCRIPT = R"js((()=>{'use strict';
const byId=id=>document.getElementById(id);
const bar=byId('bar');
function pad(){document.documentElement.style.scrollPaddingTop=(bar.offsetHeight+8)+'px';}
pad();addEventListener('resize',pad);
function openRunOf(node){const el=node&&(node.nodeType===1?node:node.parentElement);
const run=el&&el.closest('.run');if(run&&!run.classList.contains('open')){run.classList.add('open');return true;}return false;}
document.addEventListener('click',e=>{const f=e.target.closest('.fold');if(f)f.parentElement.classList.toggle('open');});
document.addEventListener('copy',e=>{const s=getSelection();if(!s.rangeCount||!e.clipboardData)return;
const shut=[...document.querySelectorAll('.run:not(.open)')].filter(r=>s.containsNode(r,true));if(!shut.length)return;
for(const r of shut)r.classList.add('open');const text=s.toString();for(const r of shut)r.classList.remove('open');
e.clipboardData.setData('text/plain',text);e.preventDefault();});
let lines=null;
function lineIndex(){if(lines)return lines;lines=new Map();
for(const pre of document.querySelectorAll('pre.l')){const t=pre.textContent;let i=0;
while(i<t.length){let e=t.indexOf('\n',i);if(e<0)e=t.length;const c=t.indexOf(': ',i);
if(c>i&&c<e){const name=t.slice(i,c);if(!/\s|^\*\*/.test(name)&&!lines.has(name))lines.set(name,[pre,i,e]);}i=e+1;}}
return lines;}
function rangeOf(pre,start,end){const w=document.createTreeWalker(pre,NodeFilter.SHOW_TEXT);
const r=document.createRange();let pos=0,n,begun=false;
while((n=w.nextNode())){const len=n.data.length;
if(!begun&&start<pos+len){r.setStart(n,start-pos);begun=true;}
if(begun&&end<=pos+len){r.setEnd(n,end-pos);return r;}pos+=len;}return null;}
function showLine(name){const hit=lineIndex().get(name);if(!hit)return false;
let r=rangeOf(...hit);if(!r)return false;if(openRunOf(r.startContainer))r=rangeOf(...hit);
const at=r.startContainer.parentElement;if(at)at.scrollIntoView({block:'center'});
if(window.CSS&&CSS.highlights)CSS.highlights.set('line',new Highlight(r));
const box=r.getBoundingClientRect();window.scrollBy(0,box.top-Math.max(innerHeight/3,bar.offsetHeight+8));return true;}
function follow(){let h;try{h=decodeURIComponent(location.hash.slice(1));}catch(e){return;}if(!h)return;
if(h.startsWith('A-')){showLine(h.slice(2));return;}
if(window.CSS&&CSS.highlights)CSS.highlights.delete('line');
const el=byId(h);if(el&&openRunOf(el))el.scrollIntoView({block:'center'});}
let links=null;
const pageLinks=()=>links||(links=[...document.querySelectorAll('a[href]')].filter(a=>!a.closest('#results')));
function keep(a){const s={y:scrollY};const i=a?pageLinks().indexOf(a):-1;
if(i>=0){s.link=i;s.top=a.getBoundingClientRect().top;}history.replaceState(s,'');}
document.addEventListener('click',e=>{const a=e.target.closest('a[href^="#"]');if(a)keep(a.closest('#results')?null:a);},true);
function back(){const s=history.state;if(!s)return;const a=typeof s.link==='number'?pageLinks()[s.link]:null;
if(a){openRunOf(a);window.scrollBy(0,a.getBoundingClientRect().top-s.top);}else if(typeof s.y==='number')window.scrollTo(0,s.y);}
addEventListener('popstate',()=>{back();requestAnimationFrame(back);});
addEventListener('hashchange',()=>{follow();back();});
if(location.hash)follow();
for(const th of document.querySelectorAll('table.sort th'))th.addEventListener('click',()=>{
const table=th.closest('table'),col=th.cellIndex,num=th.hasAttribute('data-num');
const dir=th.dataset.dir==='1'?-1:1;for(const o of th.parentElement.children)delete o.dataset.dir;
th.dataset.dir=String(dir);const body=table.tBodies[0];const rows=[...body.rows];
const key=r=>{const t=r.cells[col].textContent;return num?Number(t):t.toLowerCase();};
rows.sort((a,b)=>{const x=key(a),y=key(b);return dir*(x<y?-1:x>y?1:0);});body.append(...rows);});
const q=byId('q'),out=byId('results');let labels=null;
function find(raw){const t=raw.trim();if(!t)return[];const lo=t.toLowerCase(),up=t.toUpperCase();
const first=[],rest=[];const add=(list,kind,text,href,note)=>list.push([kind,text,href,note||'']);
for(const f of F){const n=f[1].toLowerCase();
if(n.startsWith(lo)||f[3]===up)add(first,'function',f[1],'#'+f[0],f[2]);
else if(n.includes(lo)||f[2].toLowerCase().includes(lo))add(rest,'function',f[1],'#'+f[0],f[2]);}
for(const s of S){const n=s[1].toLowerCase();
if(n.startsWith(lo))add(first,'symbol',s[1],'#'+s[0],'bank '+s[2]);
else if(n.includes(lo))add(rest,'symbol',s[1],'#'+s[0],'bank '+s[2]);}
const m=/^L?([0-9A-F]{1,6})$/.exec(up);
if(m){labels=labels||[...document.querySelectorAll('pre a[id^="L"]')].map(a=>a.id);
const want=up.startsWith('L')?up:'L'+up;let n=0;
for(const id of labels)if(id.startsWith(want)&&n++<40)add(id===want?first:rest,'label',id,'#'+id);}
const idx=lineIndex();for(const name of new Set([t,lo]))if(idx.has(name))add(first,'address',name,'#A-'+encodeURIComponent(name),'line '+name+':');
return first.concat(rest).slice(0,60);}
function render(){const found=find(q.value);out.textContent='';
if(!q.value.trim()){out.hidden=true;return;}
if(!found.length){const d=document.createElement('div');d.className='none';d.textContent='nothing found';out.append(d);}
for(const [kind,text,href,note] of found){const a=document.createElement('a');a.href=href;
const k=document.createElement('span');k.className='k';k.textContent=kind;a.append(k,text);
if(note){const n=document.createElement('span');n.className='n';n.textContent=note;a.append(n);}out.append(a);}
const a=out.querySelector('a');if(a)a.classList.add('sel');out.hidden=false;}
q.addEventListener('input',render);
q.addEventListener('focus',()=>{if(q.value.trim())render();else setTimeout(lineIndex,0);});
q.addEventListener('keydown',e=>{const items=[...out.querySelectorAll('a')];let i=items.findIndex(a=>a.classList.contains('sel'));
if(e.key==='ArrowDown'||e.key==='ArrowUp'){e.preventDefault();if(!items.length)return;if(i>=0)items[i].classList.remove('sel');
i=(i+(e.key==='ArrowDown'?1:items.length-1))%items.length;items[i].classList.add('sel');items[i].scrollIntoView({block:'nearest'});}
else if(e.key==='Enter'){if(i>=0){keep(null);location.hash=items[i].getAttribute('href');out.hidden=true;}}
else if(e.key==='Escape'){out.hidden=true;}});
out.addEventListener('click',e=>{if(e.target.closest('a'))out.hidden=true;});
document.addEventListener('click',e=>{if(!e.target.closest('.find'))out.hidden=true;});
})();
)js";

}  // namespace ostrak
